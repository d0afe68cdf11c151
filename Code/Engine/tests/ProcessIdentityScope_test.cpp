// A thread that impersonates a client reaches the database server as the process: the server's socket folder is
// the process's to reach, not the client's, and the client's identity is the thread's again afterwards.
#include "PgTestSupport.h"
#include "ProcessIdentityScope.h"
#include "Store.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

// The uid the kernel checks the thread's file calls with (setfsuid with an invalid id only reads it).
uid_t ThreadFileUid() { return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))); }

class ImpersonatingClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only a root process switches a thread's file identity when it impersonates";
    std::ofstream(root_.path() + "/accounts") << "user:alice:1001:1001:Alice:x\ngroup:alice:1001:\n";
    ASSERT_TRUE(CvCreateTokenForUid(1001, LOGON32_LOGON_NETWORK, &alice_)) << GetLastError();
    // The private server's socket folder belongs to the server's account alone, as an installed server's may.
    struct stat folder {};
    ASSERT_EQ(0, stat(CvPgServer::Shared().SocketFolder().c_str(), &folder));
    ASSERT_EQ(0u, folder.st_mode & 0077) << "the socket folder must be closed to other accounts";
    account_ = PgTestAccount::Make();
  }
  void TearDown() override {
    RevertToSelf();
    if (alice_) CloseHandle(alice_);
  }

  static bool ImpersonatesAlice() {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
    CloseHandle(token);
    return ThreadFileUid() == 1001;
  }

  CvTempStateRoot root_;
  HANDLE alice_ = nullptr;
  PgTestAccount account_;
};

TEST_F(ImpersonatingClient, OpensAServerStoreAsTheProcessAndStaysTheClient) {
  ASSERT_TRUE(ImpersonateLoggedOnUser(alice_)) << GetLastError();
  std::shared_ptr<Store> store;
  EXPECT_EQ(S_OK, Store::OpenServer(account_.Account(), Utf8ToWide(PgUniqueName("store")), true, &store));
  EXPECT_TRUE(store);
  EXPECT_TRUE(ImpersonatesAlice()) << "the client's identity must come back after the connection is made";
}

TEST_F(ImpersonatingClient, ScopeRevertsOnlyWhileItLives) {
  ASSERT_TRUE(ImpersonateLoggedOnUser(alice_)) << GetLastError();
  {
    ProcessIdentityScope asProcess;
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(0u, ThreadFileUid());
  }
  EXPECT_TRUE(ImpersonatesAlice());
}

}  // namespace
