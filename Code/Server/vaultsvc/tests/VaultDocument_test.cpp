// A client process reaches a document through the vault server: it creates the class by its registered ProgID
// "KSDocument" and gets an unbound document whose document, file-system and hybrid faces are one object; an
// unbound document answers its file-system methods with E_UNEXPECTED, its own methods with "document not
// initialized" and error information, and none of its parts' interfaces.
#include <gtest/gtest.h>

#include "VaultServerProcess.h"

namespace {

TEST(VaultDocumentTest, AClientCreatesAnUnboundDocumentByItsProgId) {
  CvTempStateRoot root;
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE}, &output)) << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  VaultServerProcess server("Main", root.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  output.clear();
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"document"}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("chain=same\n")) << output;
  EXPECT_NE(std::string::npos, output.find("isfolder=0x8000FFFF")) << output;
  EXPECT_NE(std::string::npos, output.find("status=0x80042004 ")) << output;  // with its description
  EXPECT_NE(std::string::npos, output.find("retention=0x80004002")) << output;
}

}  // namespace
