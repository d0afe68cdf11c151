#include "SecurityTestRoot.h"

#include <Security/Access.h>
#include <Sync/KernelObject.h>

#include <gtest/gtest.h>

namespace {

class PrivilegeTest : public sectest::SecurityRoot {
 protected:
  static HANDLE Impersonation(uid_t uid) {
    HANDLE primary = nullptr, token = nullptr;
    EXPECT_TRUE(CvCreateTokenForUid(uid, LOGON32_LOGON_BATCH, &primary));
    EXPECT_TRUE(DuplicateTokenEx(primary, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation, &token));
    CloseHandle(primary);
    return token;
  }

  static LUID Luid(const char16_t* name) {
    LUID luid{};
    EXPECT_TRUE(LookupPrivilegeValueW(nullptr, name, &luid)) << WideToUtf8(name);
    return luid;
  }

  static BOOL Holds(HANDLE token, const char16_t* name) {
    PRIVILEGE_SET set{1, PRIVILEGE_SET_ALL_NECESSARY, {{Luid(name), 0}}};
    BOOL result = 2;
    EXPECT_TRUE(PrivilegeCheck(token, &set, &result)) << GetLastError();
    EXPECT_EQ(bool(set.Privilege[0].Attributes & SE_PRIVILEGE_USED_FOR_ACCESS), bool(result));
    return result;
  }

  static DWORD Adjust(HANDLE token, const char16_t* name, bool enable) {
    TOKEN_PRIVILEGES change{1, {{Luid(name), enable ? SE_PRIVILEGE_ENABLED : 0}}};
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    SetLastError(0xBEEF);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &change, sizeof previous, &previous, &length));
    return GetLastError();
  }
};

TEST_F(PrivilegeTest, AdministratorsHoldTheServersPrivilegesDisabledUntilAdjusted) {
  HANDLE admin = Impersonation(sectest::Alice());  // alice is in sudo
  HANDLE user = Impersonation(sectest::Bob());
  for (const char16_t* name : {SE_BACKUP_NAME, SE_RESTORE_NAME, SE_TAKE_OWNERSHIP_NAME, SE_SECURITY_NAME}) {
    SCOPED_TRACE(WideToUtf8(name));
    EXPECT_FALSE(Holds(admin, name));
    EXPECT_EQ(Adjust(admin, name, true), ERROR_SUCCESS);
    EXPECT_TRUE(Holds(admin, name));
    EXPECT_EQ(Adjust(user, name, true), ERROR_NOT_ALL_ASSIGNED);
    EXPECT_FALSE(Holds(user, name));
  }
  EXPECT_TRUE(Holds(admin, SE_IMPERSONATE_NAME));
  EXPECT_FALSE(Holds(user, SE_IMPERSONATE_NAME));
  EXPECT_TRUE(Holds(user, SE_CHANGE_NOTIFY_NAME));

  // The previous state lists what changed, so that it can be put back.
  TOKEN_PRIVILEGES change{1, {{Luid(SE_BACKUP_NAME), 0}}};
  TOKEN_PRIVILEGES previous{};
  DWORD length = 0;
  EXPECT_FALSE(AdjustTokenPrivileges(admin, FALSE, &change, sizeof(DWORD), &previous, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, sizeof(TOKEN_PRIVILEGES));
  EXPECT_TRUE(Holds(admin, SE_BACKUP_NAME));  // a refused report changes nothing
  ASSERT_TRUE(AdjustTokenPrivileges(admin, FALSE, &change, sizeof previous, &previous, &length));
  EXPECT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_FALSE(Holds(admin, SE_BACKUP_NAME));
  ASSERT_TRUE(AdjustTokenPrivileges(admin, FALSE, &previous, 0, nullptr, nullptr));
  EXPECT_TRUE(Holds(admin, SE_BACKUP_NAME));
  ASSERT_TRUE(AdjustTokenPrivileges(admin, TRUE, nullptr, 0, nullptr, nullptr));
  EXPECT_FALSE(Holds(admin, SE_BACKUP_NAME));

  PRIVILEGE_SET any{2, 0, {{Luid(SE_BACKUP_NAME), 0}}};
  BOOL result = FALSE;
  HANDLE primary = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &primary));
  EXPECT_FALSE(PrivilegeCheck(primary, &any, &result));
  EXPECT_EQ(GetLastError(), ERROR_NO_IMPERSONATION_TOKEN);
  for (HANDLE h : {admin, user, primary}) CloseHandle(h);
}

TEST_F(PrivilegeTest, NamesAndValues) {
  struct Case {
    const char16_t* name;
    DWORD luid;
  };
  const Case cases[] = {{u"SeSecurityPrivilege", 8}, {u"setakeownershipprivilege", 9}, {u"SeBackupPrivilege", 17},
                        {u"SeRestorePrivilege", 18}, {u"SeChangeNotifyPrivilege", 23}, {u"SeImpersonatePrivilege", 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(Luid(c.name).LowPart, c.luid);
  }
  LUID luid{};
  EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
  EXPECT_FALSE(LookupPrivilegeValueW(u"\\\\elsewhere", SE_BACKUP_NAME, &luid));
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
  luid = LUID{17, 0};
  WCHAR name[8];
  DWORD size = 8;
  EXPECT_FALSE(LookupPrivilegeNameW(nullptr, &luid, name, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 18u);
  WCHAR full[32];
  size = 32;
  ASSERT_TRUE(LookupPrivilegeNameW(nullptr, &luid, full, &size));
  EXPECT_EQ(WideToUtf8(full), "SeBackupPrivilege");
}

}  // namespace
