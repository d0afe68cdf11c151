// A client program that links only the platform and knows the object layer by its registered interfaces (it never
// loads the object layer's module itself) activates the vault server, opens a section, writes, commits by
// releasing the section, and reads what it wrote in a new section: its runtime finds the interfaces' proxies
// through their registration.
#include "CKSLocalServer.h"

#include <gtest/gtest.h>

#include "VaultServerProcess.h"

namespace {

TEST(VaultClientProgramTest, AClientOfTheRegisteredInterfacesOnlyWritesCommitsAndReadsBack) {
  CvTempStateRoot root;
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE}, &output)) << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  VaultServerProcess server("Main", root.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  for (const char* expected : {"client=1\n", "client=2\n"}) {
    output.clear();
    EXPECT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"sequence", "client"}, &output)) << output;
    EXPECT_EQ(0u, output.find(expected)) << output;
  }
}

}  // namespace
