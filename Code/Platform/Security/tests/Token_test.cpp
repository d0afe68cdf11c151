#include "SecurityTestRoot.h"

#include <Security/Access.h>
#include <Security/Accounts.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Sync/Event.h>
#include <Sync/Wait.h>

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <thread>
#include <vector>

namespace {

using sectest::Ids;
using sectest::SidString;

class TokenTest : public sectest::SecurityRoot {
 protected:
  void TearDown() override { RevertToSelf(); }

  static HANDLE TokenFor(uid_t uid, DWORD logon = LOGON32_LOGON_INTERACTIVE) {
    HANDLE token = nullptr;
    EXPECT_TRUE(CvCreateTokenForUid(uid, logon, &token)) << GetLastError();
    return token;
  }

  static std::vector<BYTE> Info(HANDLE token, TOKEN_INFORMATION_CLASS infoClass) {
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(token, infoClass, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    DWORD length = 0;
    EXPECT_TRUE(GetTokenInformation(token, infoClass, buffer.data(), needed, &length)) << GetLastError();
    EXPECT_EQ(length, needed);
    return buffer;
  }

  static std::string UserOf(HANDLE token) {
    std::vector<BYTE> info = Info(token, TokenUser);
    return SidString(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid);
  }

  static std::vector<std::string> GroupsOf(HANDLE token) {
    std::vector<BYTE> info = Info(token, TokenGroups);
    const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(info.data());
    std::vector<std::string> result;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      // Every SID the entries point to lies inside the buffer.
      const BYTE* sid = static_cast<const BYTE*>(groups->Groups[i].Sid);
      EXPECT_TRUE(sid >= info.data() && sid + GetLengthSid(groups->Groups[i].Sid) <= info.data() + info.size());
      EXPECT_EQ(groups->Groups[i].Attributes & SE_GROUP_ENABLED, SE_GROUP_ENABLED);
      result.push_back(SidString(groups->Groups[i].Sid));
    }
    return result;
  }

  static std::string SamName() {
    WCHAR buffer[128];
    ULONG size = 128;
    if (!GetUserNameExW(NameSamCompatible, buffer, &size)) return "error " + std::to_string(GetLastError());
    return WideToUtf8(buffer);
  }
};

TEST_F(TokenTest, TokensHoldTheAccountsGroupsForTheirLogon) {
  struct Case {
    uid_t uid;
    DWORD logon;
    std::string user;
    std::vector<std::string> groups;
  };
  const Case cases[] = {
      {sectest::Alice(), LOGON32_LOGON_NETWORK, Ids("S-1-22-1-{0}"),
       {"S-1-1-0", Ids("S-1-22-2-{0}"), "S-1-22-2-100", "S-1-22-2-27", "S-1-5-32-544", "S-1-5-32-545", "S-1-5-2",
        "S-1-5-11"}},
      {sectest::Bob(), LOGON32_LOGON_BATCH, Ids("S-1-22-1-{1}"),
       {"S-1-1-0", "S-1-22-2-100", Ids("S-1-22-2-{4}"), "S-1-5-32-545", "S-1-5-3", "S-1-5-11"}},
      {sectest::Bob(), LOGON32_LOGON_INTERACTIVE, Ids("S-1-22-1-{1}"),
       {"S-1-1-0", "S-1-22-2-100", Ids("S-1-22-2-{4}"), "S-1-5-32-545", "S-1-5-4", "S-1-5-11"}},
      {0, LOGON32_LOGON_SERVICE, "S-1-5-18", {"S-1-1-0", "S-1-22-2-0", "S-1-5-32-544", "S-1-5-32-545", "S-1-5-6",
                                               "S-1-5-11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " logon " + std::to_string(c.logon));
    HANDLE token = TokenFor(c.uid, c.logon);
    EXPECT_EQ(UserOf(token), c.user);
    EXPECT_EQ(GroupsOf(token), c.groups);
    std::vector<BYTE> owner = Info(token, TokenOwner);
    EXPECT_EQ(SidString(reinterpret_cast<TOKEN_OWNER*>(owner.data())->Owner), c.user);
    std::vector<BYTE> type = Info(token, TokenType);
    EXPECT_EQ(*reinterpret_cast<DWORD*>(type.data()), DWORD{TokenPrimary});
    CloseHandle(token);
  }
  HANDLE token = nullptr;
  EXPECT_FALSE(CvCreateTokenForUid(CvTestAccountId(9), LOGON32_LOGON_NETWORK, &token));  // in no account
  EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
}

// Membership is the token's user and its enabled groups: a group disabled on the token does not count, a primary
// token is refused, and without a token the calling thread's identity is asked.
TEST_F(TokenTest, MembershipIsTheUserAndTheEnabledGroups) {
  HANDLE primary = TokenFor(sectest::Alice(), LOGON32_LOGON_NETWORK);
  HANDLE token = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(primary, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation, &token));
  auto sid = [](const std::string& text) {
    PSID made = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidW(Utf8ToWide(text).c_str(), &made)) << text;
    return std::shared_ptr<void>(made, LocalFree);
  };
  const std::shared_ptr<void> users = sid("S-1-22-2-100");
  TOKEN_GROUPS disableUsers{1, {{users.get(), 0}}};
  ASSERT_TRUE(AdjustTokenGroups(token, FALSE, &disableUsers, 0, nullptr, nullptr)) << GetLastError();
  struct Case {
    std::string sid;
    BOOL member;
  };
  const Case cases[] = {
      {Ids("S-1-22-1-{0}"), TRUE},     // the user
      {"S-1-5-32-544", TRUE},          // Administrators (alice is in sudo)
      {"S-1-22-2-27", TRUE},           // sudo itself
      {"S-1-22-2-100", FALSE},         // users, disabled above
      {Ids("S-1-22-1-{1}"), FALSE},    // bob
      {Ids("S-1-22-2-{4}"), FALSE},    // devs, bob's group
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid);
    BOOL member = 2;
    ASSERT_TRUE(CheckTokenMembership(token, sid(c.sid).get(), &member)) << GetLastError();
    EXPECT_EQ(c.member, member);
  }
  BOOL member = 2;
  EXPECT_FALSE(CheckTokenMembership(primary, sid("S-1-5-32-544").get(), &member));
  EXPECT_EQ(GetLastError(), ERROR_NO_IMPERSONATION_TOKEN);
  ASSERT_TRUE(ImpersonateLoggedOnUser(primary));
  ASSERT_TRUE(CheckTokenMembership(nullptr, sid("S-1-22-2-100").get(), &member));
  EXPECT_EQ(TRUE, member);  // the thread's own duplicate: users still enabled there
  ASSERT_TRUE(RevertToSelf());
  ASSERT_TRUE(CheckTokenMembership(nullptr, sid(Ids("S-1-22-1-{0}")).get(), &member));
  EXPECT_EQ(FALSE, member);  // the process's identity is not alice
  CloseHandle(token);
  CloseHandle(primary);
}

TEST_F(TokenTest, InformationBufferRules) {
  HANDLE token = TokenFor(sectest::Alice());
  struct Case {
    TOKEN_INFORMATION_CLASS infoClass;
    DWORD size;   // needed; 0 when the class is refused
    DWORD error;  // for the refusal
  };
  const Case cases[] = {
      {TokenUser, 16 + 16, 0},  // TOKEN_USER, then alice's SID
      {TokenOwner, 8 + 16, 0},
      {TokenPrimaryGroup, 8 + 16, 0},
      {TokenType, 4, 0},
      {TokenImpersonationLevel, 0, ERROR_INVALID_PARAMETER},  // a primary token has no level
      {TokenSource, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.infoClass);
    DWORD needed = 12345;
    BYTE small[4];
    EXPECT_FALSE(GetTokenInformation(token, c.infoClass, small, c.size ? c.size - 1 : 4, &needed));
    EXPECT_EQ(GetLastError(), c.size ? ERROR_INSUFFICIENT_BUFFER : c.error);
    if (c.size) {
      EXPECT_EQ(needed, c.size);
    }
  }
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(token);
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HANDLE queryless = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &queryless));
  EXPECT_FALSE(GetTokenInformation(queryless, TokenUser, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(queryless);
}

TEST_F(TokenTest, ImpersonationIsTheThreadsOwnIdentity) {
  HANDLE thread = GetCurrentThread();
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenThreadToken(thread, TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_EQ(SamName(), geteuid() == 0 ? "NT AUTHORITY\\SYSTEM" : SamName());

  HANDLE alice = TokenFor(sectest::Alice());
  ASSERT_TRUE(ImpersonateLoggedOnUser(alice));
  EXPECT_EQ(SamName(), "TESTBOX\\alice");
  WCHAR user[32];
  DWORD size = 32;
  ASSERT_TRUE(GetUserNameW(user, &size));
  EXPECT_EQ(WideToUtf8(user), "alice");
  ASSERT_TRUE(OpenThreadToken(thread, TOKEN_QUERY, TRUE, &token)) << GetLastError();
  EXPECT_EQ(UserOf(token), Ids("S-1-22-1-{0}"));
  std::vector<BYTE> level = Info(token, TokenImpersonationLevel);
  EXPECT_EQ(*reinterpret_cast<DWORD*>(level.data()), DWORD{SecurityImpersonation});
  CloseHandle(token);

  // Two threads at once, each with its own account.
  std::string seenByOther;
  std::thread other([&] {
    HANDLE bob = TokenFor(sectest::Bob());
    ImpersonateLoggedOnUser(bob);
    seenByOther = SamName();
    RevertToSelf();
    CloseHandle(bob);
  });
  other.join();
  EXPECT_EQ(seenByOther, "TESTBOX\\bob");
  EXPECT_EQ(SamName(), "TESTBOX\\alice");

  ASSERT_TRUE(RevertToSelf());
  EXPECT_FALSE(OpenThreadToken(thread, TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  CloseHandle(alice);
}

TEST_F(TokenTest, DuplicationAndSetThreadTokenFollowTheTokenTypeRules) {
  HANDLE primary = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &primary));
  EXPECT_FALSE(SetThreadToken(nullptr, primary));
  EXPECT_EQ(GetLastError(), ERROR_BAD_TOKEN_TYPE);

  HANDLE identify = nullptr;
  ASSERT_TRUE(DuplicateToken(primary, SecurityIdentification, &identify));
  HANDLE raised = nullptr;
  // DuplicateToken's handle lacks TOKEN_DUPLICATE.
  EXPECT_FALSE(DuplicateTokenEx(identify, 0, nullptr, SecurityImpersonation, TokenImpersonation, &raised));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE full = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(primary, TOKEN_ALL_ACCESS, nullptr, SecurityIdentification, TokenImpersonation, &full));
  EXPECT_FALSE(DuplicateTokenEx(full, 0, nullptr, SecurityDelegation, TokenImpersonation, &raised));
  EXPECT_EQ(GetLastError(), ERROR_BAD_IMPERSONATION_LEVEL);

  ASSERT_TRUE(SetThreadToken(nullptr, identify)) << GetLastError();
  HANDLE own = nullptr;
  EXPECT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &own));
  CloseHandle(own);
  ASSERT_TRUE(SetThreadToken(nullptr, nullptr));
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &own));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);

  ASSERT_TRUE(ImpersonateSelf(SecurityAnonymous));
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &own));
  EXPECT_EQ(GetLastError(), ERROR_CANT_OPEN_ANONYMOUS);
  for (HANDLE h : {primary, identify, full}) CloseHandle(h);
}

// File calls made while impersonating in a root process run as the account; revert gives the process back.
TEST_F(TokenTest, FilesMadeWhileImpersonatingBelongToTheAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a root process (file identity switches only there)";
  char pattern[] = "/tmp/cv_token_test_XXXXXX";  // the state root itself is private to root
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string dir = pattern;
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  auto ownerOf = [&](const char* name) {
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    EXPECT_GE(fd, 0) << name;
    close(fd);
    struct stat st{};
    stat(path.c_str(), &st);
    return std::make_pair(st.st_uid, st.st_gid);
  };
  // A thread started before (threads inherit their creator's file identity) and run while this one impersonates.
  std::pair<uid_t, gid_t> otherThread;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    WaitForSingleObject(go, INFINITE);
    otherThread = ownerOf("other");
  });
  HANDLE alice = TokenFor(sectest::Alice());
  ASSERT_TRUE(ImpersonateLoggedOnUser(alice));
  EXPECT_EQ(ownerOf("alice"), std::make_pair(sectest::Alice(), gid_t{sectest::Alice()}));
  EXPECT_LT(open((root_.path() + "/accounts").c_str(), O_WRONLY), 0);  // the account cannot write root's file
  EXPECT_EQ(SamName(), "TESTBOX\\alice");  // the area's own reads of the state root still work
  EXPECT_EQ(ownerOf("alice2"), std::make_pair(sectest::Alice(), gid_t{sectest::Alice()}));
  SetEvent(go);
  other.join();
  EXPECT_EQ(otherThread, std::make_pair(uid_t{0}, gid_t{0}));

  ASSERT_TRUE(RevertToSelf());
  EXPECT_EQ(ownerOf("root"), std::make_pair(uid_t{0}, gid_t{0}));
  CloseHandle(alice);
  CloseHandle(go);
  std::filesystem::remove_all(dir);
}

}  // namespace
