// A client process creates reference types and references by their registered ProgIDs through the vault server:
// unbound objects that answer their interface chains as one object and their methods with their own errors.
#include <gtest/gtest.h>

#include "VaultServerProcess.h"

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

}  // namespace
