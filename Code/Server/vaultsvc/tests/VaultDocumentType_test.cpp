// A client process creates document types and templates by their registered ProgIDs through the vault server:
// unbound objects that answer their interface chains as one object and their methods with their own errors.
#include <gtest/gtest.h>

#include "VaultServerProcess.h"

namespace {

TEST(VaultDocumentTypeTest, AClientCreatesUnboundTypesAndTemplatesByTheirProgIds) {
  CvTempStateRoot root;
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE}, &output)) << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  VaultServerProcess server("Main", root.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  output.clear();
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"doctype"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("typechain=same\n")) << output;
  EXPECT_NE(std::string::npos, output.find("typename=0x8004200B")) << output;      // not initialized
  EXPECT_NE(std::string::npos, output.find("templatename=0x8004202D")) << output;  // not initialized
}

}  // namespace
