// The logon kept for one connection's caller follows the machine's accounts: after a change, the connection's next
// call is refused when the account was disabled or removed, and impersonates a token made anew that holds the
// groups the account has now; while nothing changes, the same standing holds.
#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <ComRuntime/CallSecurity.h>
#include <ComRuntime/RemoteHooks.h>
#include <Security/Access.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// A stand-in for the remote layer: the calls the test serves come from one connection's caller.
CvCallerIdentity g_connection;
bool ConnectionCaller(CvCallerIdentity* out) {
  *out = g_connection;
  return true;
}

// The accounts: alice an administrator (in sudo); each change below is made to this text.
const std::string kAccounts = "user:alice:{0}:{0}:Alice:x\ngroup:alice:{0}:\ngroup:sudo:{1}:alice\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Whether the calling thread's token holds the Administrators group, enabled.
bool ThreadIsAdministrator() {
  PSID administrators = nullptr;
  if (!ConvertStringSidToSidW(u"S-1-5-32-544", &administrators)) return false;
  BOOL member = FALSE;
  const bool asked = CheckTokenMembership(nullptr, administrators, &member) != FALSE;
  LocalFree(administrators);
  return asked && member;
}

// One call of the connection as a server serves it: its admission, then its client impersonated.
struct Served {
  HRESULT admitted = E_UNEXPECTED;
  HRESULT impersonated = E_UNEXPECTED;
  bool administrator = false;
};

Served ServeCall() {
  Served served;
  served.admitted = CvAdmitCaller(g_connection);
  served.impersonated = CoImpersonateClient();
  if (SUCCEEDED(served.impersonated)) served.administrator = ThreadIsAdministrator();
  CoRevertToSelf();
  return served;
}

class CallerLogonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const CvRemoteHooks hooks{nullptr, nullptr, &ConnectionCaller, nullptr, nullptr};
    CvSetRemoteHooks(&hooks);
  }
  void TearDown() override {
    CvSetRemoteHooks(nullptr);
    g_connection = CvCallerIdentity{};
    RevertToSelf();
  }
  void WriteAccounts(const std::string& text) {
    std::ofstream(root_.path() + "/accounts") << CvWithTestAccountIds(text);
  }

  CvTempStateRoot root_;
};

TEST_F(CallerLogonTest, AConnectionsNextCallSeesTheAccountAsItIsNow) {
  struct Case {
    const char* what;
    std::string accounts;  // after the change
    HRESULT next;          // the next call's admission and impersonation
    bool administrator;    // the next call's token holds Administrators
  };
  const Case cases[] = {
      {"no change", kAccounts, S_OK, true},
      {"taken out of the administrators' group", Replaced(kAccounts, "sudo:{1}:alice", "sudo:{1}:"), S_OK, false},
      {"disabled", Replaced(kAccounts, "Alice:x", "Alice:!x"), E_ACCESSDENIED, false},
      {"removed", Replaced(kAccounts, "user:alice:{0}:{0}:Alice:x\n", ""), E_ACCESSDENIED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAccounts(kAccounts);
    g_connection = CvCallerIdentity{};
    g_connection.uid = g_connection.gid = CvTestAccountId(0);
    g_connection.logon = CvNewCallerLogon();
    const Served first = ServeCall();
    ASSERT_EQ(S_OK, first.admitted);
    ASSERT_EQ(S_OK, first.impersonated);
    ASSERT_TRUE(first.administrator);

    WriteAccounts(c.accounts);
    for (int call = 0; call < 2; ++call) {  // the second call finds what the first found
      SCOPED_TRACE(call);
      const Served next = ServeCall();
      EXPECT_EQ(c.next, next.admitted);
      EXPECT_EQ(c.next, next.impersonated);
      EXPECT_EQ(c.administrator, next.administrator);
    }
  }
}

// A connection whose account comes back (enabled again, put back in the group) has its standing back at its next
// call: the keeper never keeps a refusal or a lost group past the next change.
TEST_F(CallerLogonTest, AnAccountEnabledAgainIsServedAgainWithItsGroups) {
  WriteAccounts(Replaced(kAccounts, "Alice:x", "Alice:!x"));
  g_connection.uid = g_connection.gid = CvTestAccountId(0);
  g_connection.logon = CvNewCallerLogon();
  EXPECT_EQ(E_ACCESSDENIED, ServeCall().admitted);
  WriteAccounts(kAccounts);
  const Served next = ServeCall();
  EXPECT_EQ(S_OK, next.admitted);
  EXPECT_EQ(S_OK, next.impersonated);
  EXPECT_TRUE(next.administrator);
}

}  // namespace
