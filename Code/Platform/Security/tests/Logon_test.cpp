#include "PasswordHash.h"
#include "SecurityTestRoot.h"

#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using sectest::SidString;

class LogonTest : public sectest::SecurityRoot {
 protected:
  void SetUp() override {
    SecurityRoot::SetUp();
    WriteAccounts(sectest::Ids("user:alice:{0}:{0}:Alice:") + cvsec::HashPassword("wonder land", 1000) +
                  "\n" + sectest::Ids("user:carol:{2}:100:Carol:!") +
                  cvsec::HashPassword("locked", 1000) +
                  "\n" + sectest::Ids("user:dave:{3}:100:Dave:not-a-hash\n") +
                  "group:users:100:alice\n");
  }

  static std::string LogonGroupOf(HANDLE token) {
    DWORD needed = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (!GetTokenInformation(token, TokenGroups, info.data(), needed, &needed)) return "none";
    const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(info.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      const std::string sid = SidString(groups->Groups[i].Sid);
      if (sid == "S-1-5-2" || sid == "S-1-5-3" || sid == "S-1-5-4" || sid == "S-1-5-6") return sid;
    }
    return "none";
  }
};

TEST_F(LogonTest, AccountFileLogons) {
  struct Case {
    const char16_t* user;
    const char16_t* domain;
    const char16_t* password;
    DWORD type;
    DWORD error;
    const char* logonGroup = nullptr;
  };
  const Case cases[] = {
      {u"alice", nullptr, u"wonder land", LOGON32_LOGON_BATCH, 0, "S-1-5-3"},
      {u"alice", u".", u"wonder land", LOGON32_LOGON_NETWORK, 0, "S-1-5-2"},
      {u"alice", u"testbox", u"wonder land", LOGON32_LOGON_INTERACTIVE, 0, "S-1-5-4"},
      {u"alice", u"", u"wonder land", LOGON32_LOGON_SERVICE, 0, "S-1-5-6"},
      {u"alice", nullptr, u"wonder lan", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"alice", nullptr, u"", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"alice", nullptr, nullptr, LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"alice", u"OTHERBOX", u"wonder land", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"nobody", nullptr, u"wonder land", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"", nullptr, u"", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"carol", nullptr, u"locked", LOGON32_LOGON_BATCH, ERROR_ACCOUNT_DISABLED},
      {u"carol", nullptr, u"wrong", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"dave", nullptr, u"not-a-hash", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"alice", nullptr, u"wonder land", 7, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.user) + " / " + (c.password ? WideToUtf8(c.password) : "(null)") + " type " +
                 std::to_string(c.type));
    HANDLE token = reinterpret_cast<HANDLE>(1);
    SetLastError(0xBEEF);
    EXPECT_EQ(LogonUserW(c.user, c.domain, c.password, c.type, LOGON32_PROVIDER_DEFAULT, &token), c.error == 0);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(token, nullptr);
      continue;
    }
    EXPECT_EQ(LogonGroupOf(token), c.logonGroup);
    DWORD type = 0, length = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenType, &type, sizeof type, &length));
    EXPECT_EQ(type, DWORD{TokenPrimary});
    CloseHandle(token);
  }
  HANDLE token = nullptr;
  EXPECT_FALSE(LogonUserW(u"alice", nullptr, u"wonder land", LOGON32_LOGON_BATCH, 3, &token));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(PasswordHash, SaltedAndChecked) {
  const std::string a = cvsec::HashPassword("pw", 1000), b = cvsec::HashPassword("pw", 1000);
  EXPECT_NE(a, b);  // salted
  EXPECT_TRUE(cvsec::PasswordMatches("pw", a));
  EXPECT_FALSE(cvsec::PasswordMatches("pW", a));
  for (const char* bad : {"", "x", "pbkdf2-sha256$0$00$00", "pbkdf2-sha256$1000$zz$00", "md5$1$00$00",
                          "pbkdf2-sha256$1000$0011$0011"}) {
    EXPECT_FALSE(cvsec::PasswordMatches("pw", bad)) << bad;
  }
}

// The system's check through PAM, against an account made for the test and removed again whatever happens. Only
// where it may touch the machine's accounts: a root process in CI.
class SystemLogonTest : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "cvpamprobe";

  void SetUp() override {
    if (geteuid() != 0 || !std::getenv("CI")) {
      GTEST_SKIP() << "the PAM logon test makes a system account: it runs only as root with CI set";
    }
    struct stat st{};
    if (stat("/etc/pam.d/corvana", &st) != 0) GTEST_SKIP() << "/etc/pam.d/corvana is missing: run scripts/setup";
    RemoveAccount();  // a run that was killed may have left it
    ASSERT_EQ(Run(std::string("useradd -M -N -s /usr/sbin/nologin ") + kUser), 0);
    made_ = true;
    ASSERT_EQ(Run(std::string("echo '") + kUser + ":Probe pw 1' | chpasswd"), 0);
  }
  void TearDown() override {
    if (made_) RemoveAccount();
  }

  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  static void RemoveAccount() { Run(std::string("userdel -f ") + kUser); }

  CvTempStateRoot root_;  // no account file: the machine's accounts
  bool made_ = false;
};

TEST_F(SystemLogonTest, PasswordAndAccountRulesComeFromPam) {
  HANDLE token = nullptr;
  ASSERT_TRUE(LogonUserW(u"cvpamprobe", nullptr, u"Probe pw 1", LOGON32_LOGON_BATCH, 0, &token)) << GetLastError();
  CloseHandle(token);
  EXPECT_FALSE(LogonUserW(u"cvpamprobe", nullptr, u"Probe pw 2", LOGON32_LOGON_BATCH, 0, &token));
  EXPECT_EQ(GetLastError(), ERROR_LOGON_FAILURE);
  EXPECT_FALSE(LogonUserW(u"cvpamprobe-none", nullptr, u"Probe pw 1", LOGON32_LOGON_BATCH, 0, &token));
  EXPECT_EQ(GetLastError(), ERROR_LOGON_FAILURE);
  ASSERT_EQ(Run(std::string("usermod -e 1 ") + kUser), 0);  // expired long ago
  EXPECT_FALSE(LogonUserW(u"cvpamprobe", nullptr, u"Probe pw 1", LOGON32_LOGON_BATCH, 0, &token));
  EXPECT_EQ(GetLastError(), ERROR_ACCOUNT_DISABLED);
}

}  // namespace
