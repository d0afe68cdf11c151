// A client process creates reference types and references, waiting lists and baselines by their registered ProgIDs
// through the vault server: unbound objects that answer their interface chains as one object and their methods
// with their own errors.
#include <gtest/gtest.h>

#include "VaultServerProcess.h"

#include <string>
#include <vector>

namespace {

TEST(VaultDocRefTest, AClientCreatesUnboundReferenceTypesAndReferencesByTheirProgIds) {
  CvTempStateRoot root;
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE}, &output)) << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  VaultServerProcess server("Main", root.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  output.clear();
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"docref"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("refchain=same\n")) << output;
  EXPECT_NE(std::string::npos, output.find("refTypeName=0x80042060")) << output;  // not initialized
  EXPECT_NE(std::string::npos, output.find("refName=0x80042061")) << output;      // not initialized
  EXPECT_NE(std::string::npos, output.find("constant=0\n")) << output;
}

// Waiting lists and baselines likewise: the client gets the unbound objects through the server and their errors.
TEST(VaultDocRefTest, AClientCreatesUnboundWaitingListsAndBaselinesByTheirProgIds) {
  CvTempStateRoot root;
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE}, &output)) << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  VaultServerProcess server("Main", root.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  output.clear();
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"waiting"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("listCount=0x80042129")) << output;       // not initialized
  EXPECT_NE(std::string::npos, output.find("baselineMoment=0x80042003")) << output;  // not initialized
}

// The stored queries and views, the workflow, project and field-path definitions and their parts, the selections and
// the work-package templates: a client makes each by its ProgID through the server.
TEST(VaultDocRefTest, AClientCreatesTheModelsClassesByTheirProgIds) {
  CvTempStateRoot root;
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE}, &output)) << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  VaultServerProcess server("Main", root.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  const std::vector<std::string> progIds = {
      "KSSearchQuery", "KSStoredSearchQuery", "KSGlobalSearchQuery", "KSStoredFolderSearchQuery",
      "KSNavigationView", "KSNavigationLevel", "KSReport", "KSSelection", "KSStoredPropertyDefCollection",
      "KSPropertyFilter", "KSFieldPathDefinition", "KSFieldPathLevel", "KSFieldPathBranch", "KSFieldPathNamePart",
      "KSWorkflowDef", "KSWorkflowState", "KSWorkflowTransition", "KSWorkflowCondition",
      "KSDocumentWorkflowInterlock", "KSProjectWorkflowInterlock", "ICWorkflowInterlockCondition",
      "ICPropertyAssignment", "ICProjectDefinition", "ICProjectWorkflowTransition", "KSWorkPackageTemplate",
      "KSWorkPackageState", "KSWorkPackageTransition"};
  std::vector<std::string> arguments = {"create"};
  arguments.insert(arguments.end(), progIds.begin(), progIds.end());
  output.clear();
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, arguments, &output)) << output;
  for (const std::string& progId : progIds) {
    EXPECT_NE(std::string::npos, output.find(progId + "=0x00000000\n")) << output;
  }
}

}  // namespace
