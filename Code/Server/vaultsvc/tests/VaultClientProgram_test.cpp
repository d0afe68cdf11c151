// A client program that links only the platform and knows the object layer by its registered interfaces (it never
// loads the object layer's module itself) activates the vault server, opens a section, writes, commits by
// releasing the section, and reads what it wrote in a new section: its runtime finds the interfaces' proxies
// through their registration. Another local account does the same through the same server, which knows it by
// its peer credentials.
#include "CKSLocalServer.h"
#include "ClientAsAccount.h"

#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include "VaultServerProcess.h"

#include <fstream>
#include <sys/stat.h>

namespace {

TEST(VaultClientProgramTest, AClientOfTheRegisteredInterfacesOnlyWritesCommitsAndReadsBack) {
  CvTempStateRoot root;
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE, VAULTSVC_SCRIPT_MODULE},
                                &output))
      << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  VaultServerProcess server("Main", root.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  for (const char* expected : {"client=1\n", "client=2\n"}) {
    output.clear();
    EXPECT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"sequence", "client"}, &output)) << output;
    EXPECT_EQ(0u, output.find(expected)) << output;
  }
}

// The user database the server hands out is reached through the proxies its registration names: the client never
// loads the user database's module itself (it knows only the interfaces' headers); the runtime finds the module as
// the proxies' home in the registry, and the client reads the server's users.
TEST(VaultClientProgramTest, AClientReachesTheServersUserDatabaseThroughTheRegisteredProxiesOnly) {
  CvTempStateRoot root;
  std::ofstream(root.path() + "/accounts")
      << CvWithTestAccountIds("user:dora:{0}:{0}:Dora Drafter:x\ngroup:dora:{0}:\n");
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE, VAULTSVC_SCRIPT_MODULE},
                                &output))
      << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  VaultServerProcess server("Main", root.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  output.clear();
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"userdb", "dora", VAULTSVC_USERDB_MODULE}, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("fullname=Dora Drafter\n")) << output;
  EXPECT_EQ(0u, output.find("before=0\n")) << output;
  EXPECT_NE(std::string::npos, output.find("after=1\n")) << output;
  EXPECT_EQ(std::string::npos, output.find("users=0\n")) << output;
}

// The second account is one the state root's accounts know and that no account of the machine holds; it has no
// hive under the root and may not make one there (the users' folder is the root owner's). Each run's section
// names the account that called: the server tells the callers apart by the socket's peer credentials alone.
TEST(VaultClientProgramTest, AnotherLocalAccountWritesCommitsAndReadsBackAndIsKnownByItsPeerCredentials) {
  if (geteuid() != 0) GTEST_SKIP() << "running the client as another account needs root";
  CvTempStateRoot root;
  const uid_t second = CvTestAccountId(0);
  std::ofstream(root.path() + "/accounts") << CvWithTestAccountIds("user:second:{0}:{0}:Second:x\ngroup:second:{0}:\n");
  ASSERT_EQ(0, chmod(root.path().c_str(), 0711));  // passable by every account, as an installation lays it out
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE, VAULTSVC_SCRIPT_MODULE},
                                &output))
      << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  VaultServerProcess server("Main", root.path() + "/datastores/Main");
  ASSERT_TRUE(server.Started()) << server.Log();

  output.clear();
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"sequence", "client"}, &output)) << output;
  EXPECT_EQ(0u, output.find("client=1\n")) << output;
  std::string ownUser;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"user"}, &ownUser)) << ownUser;

  output.clear();
  EXPECT_EQ(0, RunClientAs(second, {"sequence", "client"}, &output)) << output;
  EXPECT_EQ(0u, output.find("client=2\n")) << output;  // the same vault: the first account's commit is seen
  std::string secondUser;
  EXPECT_EQ(0, RunClientAs(second, {"user"}, &secondUser)) << secondUser;
  EXPECT_EQ(0u, secondUser.find("user=second\n")) << secondUser;
  EXPECT_NE(ownUser.substr(0, ownUser.find('\n')), secondUser.substr(0, secondUser.find('\n')));

  output.clear();
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"peek", "client"}, &output)) << output;
  EXPECT_EQ(0u, output.find("client=2\n")) << output;  // and the second account's commit by the first
  EXPECT_EQ(0, server.EndWith(SIGTERM)) << server.Log();
}

}  // namespace
