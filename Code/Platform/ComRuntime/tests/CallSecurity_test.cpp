#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <ComRuntime/CallSecurity.h>
#include <Registry/Registry.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class CallSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root_.path() + "/accounts") << "user:alice:1001:1001:Alice:x\ngroup:alice:1001:\n";
    HKEY key = nullptr;
    const std::u16string name = u"TESTBOX";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"ComputerName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * 2));
    RegCloseKey(key);
  }
  void TearDown() override { RevertToSelf(); }

  static std::string Client() {
    RPC_AUTHZ_HANDLE privileges = nullptr;
    DWORD authn = 0, level = 0, imp = 0;
    EXPECT_EQ(CoQueryClientBlanket(&authn, nullptr, nullptr, &level, &imp, &privileges, nullptr), S_OK);
    EXPECT_EQ(authn, RPC_C_AUTHN_WINNT);
    EXPECT_EQ(level, RPC_C_AUTHN_LEVEL_PKT_PRIVACY);
    EXPECT_EQ(imp, RPC_C_IMP_LEVEL_IMPERSONATE);
    return WideToUtf8(static_cast<const char16_t*>(privileges));
  }

  static bool Impersonating() {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
    CloseHandle(token);
    return true;
  }

  CvTempStateRoot root_;
};

// Within one process the client is the calling thread's own identity.
TEST_F(CallSecurityTest, TheClientIsTheCallingThreadsIdentity) {
  HANDLE alice = nullptr;
  ASSERT_TRUE(CvCreateTokenForUid(1001, LOGON32_LOGON_INTERACTIVE, &alice));
  ASSERT_TRUE(ImpersonateLoggedOnUser(alice));
  EXPECT_EQ(Client(), "TESTBOX\\alice");
  EXPECT_EQ(CoImpersonateClient(), S_OK);  // stays alice
  EXPECT_EQ(Client(), "TESTBOX\\alice");
  EXPECT_EQ(CoRevertToSelf(), S_OK);
  EXPECT_FALSE(Impersonating());
  CloseHandle(alice);

  EXPECT_EQ(CoImpersonateClient(), S_OK);  // the process's identity, now as an impersonation
  EXPECT_TRUE(Impersonating());
  EXPECT_EQ(CoRevertToSelf(), S_OK);
  EXPECT_FALSE(Impersonating());
  EXPECT_EQ(CoRevertToSelf(), S_OK);
}

TEST_F(CallSecurityTest, ProcessSecurityIsAcceptedOnce) {
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY,
                                 nullptr, EOAC_NONE, nullptr),
            S_OK);
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY,
                                 nullptr, EOAC_NONE, nullptr),
            RPC_E_TOO_LATE);
}

}  // namespace
