#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Directory/DsApi.h>
#include <Directory/Ldap.h>
#include <Directory/NetApi.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Text(const WCHAR* text) { return text ? WideToUtf8(text) : "(null)"; }

std::string SidText(PSID sid) {
  WCHAR* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "<invalid>";
  std::string result = WideToUtf8(text);
  LocalFree(text);
  return result;
}

// A machine in no domain: computer TESTBOX, the test's own accounts.
class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The accounts' own IDs are chosen at run time (TestSupport/TestAccountIds.h): alice {0}, bob {1}, carol {2},
    // devs {4}.
    const std::string accounts = CvWithTestAccountIds(std::string("user:alice:{0}:{0}:Alice Liddell:x\n"
                                                                  "user:bob:{1}:100:Bob:x\n"
                                                                  "user:carol:{2}:{4}:Carol:x\n"
                                                                  "user:root:0:0:root:x\n"
                                                                  "group:alice:{0}:\n"
                                                                  "group:users:100:alice,bob\n"
                                                                  "group:sudo:27:alice\n"
                                                                  "group:devs:{4}:bob\n"));
    std::ofstream(root_.path() + "/accounts") << accounts;
    HKEY key = nullptr;
    const std::u16string name = u"TESTBOX";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"ComputerName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * 2));
    RegCloseKey(key);
  }

  // Every page of a resumable enumeration, as names.
  template <typename Call>
  static std::vector<std::string> AllPages(Call call) {
    std::vector<std::string> names;
    DWORD_PTR resume = 0;
    NET_API_STATUS status;
    do {
      LPBYTE buffer = nullptr;
      DWORD read = 0, total = 0;
      status = call(&buffer, &read, &total, &resume);
      EXPECT_TRUE(status == NERR_Success || status == ERROR_MORE_DATA) << status;
      for (DWORD i = 0; i < read; ++i) names.push_back(Text(reinterpret_cast<LPWSTR*>(buffer)[i]));
      NetApiBufferFree(buffer);
    } while (status == ERROR_MORE_DATA && names.size() < 100);
    return names;
  }

  CvTempStateRoot root_;
};

TEST_F(DirectoryTest, UsersAndTheirGroups) {
  LPBYTE buffer = nullptr;
  ASSERT_EQ(NetUserGetInfo(nullptr, u"alice", 3, &buffer), NERR_Success);
  auto* info = reinterpret_cast<USER_INFO_3*>(buffer);
  EXPECT_EQ(Text(info->usri3_name), "alice");
  EXPECT_EQ(Text(info->usri3_full_name), "Alice Liddell");
  EXPECT_EQ(info->usri3_user_id, CvTestAccountId(0));
  EXPECT_EQ(info->usri3_primary_group_id, CvTestAccountId(0));
  EXPECT_EQ(info->usri3_priv, USER_PRIV_ADMIN);
  NetApiBufferFree(buffer);
  ASSERT_EQ(NetUserGetInfo(u"\\\\TESTBOX", u"bob", 10, &buffer), NERR_Success);
  EXPECT_EQ(Text(reinterpret_cast<USER_INFO_10*>(buffer)->usri10_full_name), "Bob");
  NetApiBufferFree(buffer);
  ASSERT_EQ(NetUserGetInfo(u"", u"bob", 0, &buffer), NERR_Success);
  EXPECT_EQ(Text(reinterpret_cast<USER_INFO_0*>(buffer)->usri0_name), "bob");
  NetApiBufferFree(buffer);

  struct Case {
    const char16_t* server;
    const char16_t* user;
    DWORD level;
    NET_API_STATUS status;
  } cases[] = {{nullptr, u"nobody", 0, NERR_UserNotFound},
               {u"\\\\OTHERBOX", u"alice", 0, ERROR_BAD_NETPATH},
               {nullptr, u"alice", 2, ERROR_INVALID_LEVEL}};
  for (const Case& c : cases) {
    buffer = reinterpret_cast<LPBYTE>(1);
    EXPECT_EQ(NetUserGetInfo(c.server, c.user, c.level, &buffer), c.status) << Text(c.user);
    EXPECT_EQ(buffer, nullptr);
  }

  std::vector<std::string> groups;
  DWORD read = 0, total = 0;
  ASSERT_EQ(NetUserGetLocalGroups(nullptr, u"TESTBOX\\alice", 0, LG_INCLUDE_INDIRECT, &buffer, MAX_PREFERRED_LENGTH,
                                  &read, &total),
            NERR_Success);
  for (DWORD i = 0; i < read; ++i) groups.push_back(Text(reinterpret_cast<LOCALGROUP_USERS_INFO_0*>(buffer)[i].lgrui0_name));
  NetApiBufferFree(buffer);
  EXPECT_EQ(groups, (std::vector<std::string>{"Administrators", "alice", "sudo", "users", "Users"}));
  ASSERT_EQ(NetUserGetLocalGroups(nullptr, u"bob", 0, 0, &buffer, 8, &read, &total), ERROR_MORE_DATA);
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(total, 3u);  // devs, users, Users
  NetApiBufferFree(buffer);
  EXPECT_EQ(NetUserGetLocalGroups(nullptr, u"OTHERDOM\\alice", 0, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total),
            NERR_UserNotFound);
  // Root's processes run as the local system account, which belongs to the computer's Administrators.
  ASSERT_EQ(NetUserGetLocalGroups(nullptr, u"NT AUTHORITY\\SYSTEM", 0, LG_INCLUDE_INDIRECT, &buffer,
                                  MAX_PREFERRED_LENGTH, &read, &total),
            NERR_Success);
  ASSERT_EQ(read, 1u);
  EXPECT_EQ(Text(reinterpret_cast<LOCALGROUP_USERS_INFO_0*>(buffer)[0].lgrui0_name), "Administrators");
  NetApiBufferFree(buffer);

  ASSERT_EQ(NetUserGetGroups(nullptr, u"alice", 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total), NERR_Success);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(total, 0u);
  NetApiBufferFree(buffer);
  EXPECT_EQ(NetGroupGetInfo(nullptr, u"Domain Users", 0, &buffer), NERR_GroupNotFound);
}

TEST_F(DirectoryTest, LocalGroupsAndMembers) {
  // The built-in Users comes before the machine's "users" (lookups by name find it first too).
  const std::vector<std::string> all = {"Administrators", "alice", "devs", "sudo", "Users", "users"};
  EXPECT_EQ(AllPages([](LPBYTE* b, LPDWORD r, LPDWORD t, DWORD_PTR* resume) {
              return NetLocalGroupEnum(nullptr, 0, b, MAX_PREFERRED_LENGTH, r, t, resume);
            }),
            all);
  EXPECT_EQ(AllPages([](LPBYTE* b, LPDWORD r, LPDWORD t, DWORD_PTR* resume) {
              return NetLocalGroupEnum(nullptr, 1, b, 20, r, t, resume);  // a page at a time
            }),
            all);

  struct Case {
    const char16_t* group;
    std::vector<std::string> members;  // "DOMAIN\name SID"
  } cases[] = {
      {u"devs", {"TESTBOX\\bob S-1-22-1-{1}", "TESTBOX\\carol S-1-22-1-{2}"}},  // listed, and by primary group
      {u"sudo", {"TESTBOX\\alice S-1-22-1-{0}"}},
      {u"Administrators", {"NT AUTHORITY\\SYSTEM S-1-5-18", "TESTBOX\\alice S-1-22-1-{0}"}},
      {u"users", {"NT AUTHORITY\\SYSTEM S-1-5-18", "TESTBOX\\alice S-1-22-1-{0}", "TESTBOX\\bob S-1-22-1-{1}",
                  "TESTBOX\\carol S-1-22-1-{2}"}},  // the built-in Users wins over the machine's "users"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.group));
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    ASSERT_EQ(NetLocalGroupGetMembers(nullptr, c.group, 2, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr),
              NERR_Success);
    std::vector<std::string> members;
    for (DWORD i = 0; i < read; ++i) {
      const auto& m = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_2*>(buffer)[i];
      members.push_back(Text(m.lgrmi2_domainandname) + " " + SidText(m.lgrmi2_sid));
    }
    NetApiBufferFree(buffer);
    std::vector<std::string> expected;
    for (const std::string& member : c.members) expected.push_back(CvWithTestAccountIds(member));
    EXPECT_EQ(members, expected);
  }
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0;
  EXPECT_EQ(NetLocalGroupGetMembers(nullptr, u"nogroup", 2, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr),
            NERR_GroupNotFound);
  ASSERT_EQ(NetLocalGroupGetInfo(nullptr, u"administrators", 1, &buffer), NERR_Success);
  EXPECT_EQ(Text(reinterpret_cast<LOCALGROUP_INFO_1*>(buffer)->lgrpi1_name), "Administrators");
  NetApiBufferFree(buffer);
  EXPECT_EQ(NetLocalGroupGetInfo(nullptr, u"nogroup", 0, &buffer), NERR_GroupNotFound);
}

TEST_F(DirectoryTest, DisplayInformationComesInPages) {
  std::vector<std::string> names;
  DWORD index = 0;
  NET_API_STATUS status;
  int pages = 0;
  do {
    PVOID buffer = nullptr;
    DWORD returned = 0;
    status = NetQueryDisplayInformation(nullptr, 1, index, 3, MAX_PREFERRED_LENGTH, &returned, &buffer);
    ASSERT_TRUE(status == NERR_Success || status == ERROR_MORE_DATA) << status;
    ASSERT_LE(returned, 3u);
    const auto* users = static_cast<NET_DISPLAY_USER*>(buffer);
    for (DWORD i = 0; i < returned; ++i) names.push_back(Text(users[i].usri1_name));
    if (returned) index = users[returned - 1].usri1_next_index;
    NetApiBufferFree(buffer);
    ++pages;
  } while (status == ERROR_MORE_DATA && pages < 10);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(names, (std::vector<std::string>{"alice", "bob", "carol", "root"}));

  PVOID buffer = nullptr;
  DWORD returned = 0;
  ASSERT_EQ(NetQueryDisplayInformation(nullptr, 3, 0, 100, MAX_PREFERRED_LENGTH, &returned, &buffer), NERR_Success);
  ASSERT_EQ(returned, 4u);
  EXPECT_EQ(Text(static_cast<NET_DISPLAY_GROUP*>(buffer)[1].grpi3_name), "devs");
  EXPECT_EQ(static_cast<NET_DISPLAY_GROUP*>(buffer)[1].grpi3_group_id, CvTestAccountId(4));
  NetApiBufferFree(buffer);
}

TEST_F(DirectoryTest, WorkstationServersAndControllers) {
  LPBYTE buffer = nullptr;
  ASSERT_EQ(NetWkstaGetInfo(nullptr, 100, &buffer), NERR_Success);
  auto* wksta = reinterpret_cast<WKSTA_INFO_100*>(buffer);
  EXPECT_EQ(wksta->wki100_platform_id, 500u);
  EXPECT_EQ(Text(wksta->wki100_computername), "TESTBOX");
  EXPECT_EQ(Text(wksta->wki100_langroup), "WORKGROUP");
  EXPECT_EQ(wksta->wki100_ver_major, 10u);
  EXPECT_EQ(wksta->wki100_ver_minor, 0u);
  NetApiBufferFree(buffer);

  struct Case {
    DWORD types;
    DWORD entries;
  } cases[] = {{SV_TYPE_DOMAIN_BAKCTRL, 0}, {SV_TYPE_DOMAIN_CTRL | SV_TYPE_DOMAIN_BAKCTRL, 0},
               {SV_TYPE_WORKSTATION | SV_TYPE_SERVER, 1}, {0, 1}};
  for (const Case& c : cases) {
    DWORD read = 7, total = 7;
    ASSERT_EQ(NetServerEnum(nullptr, 101, &buffer, MAX_PREFERRED_LENGTH, &read, &total, c.types, u"WORKGROUP",
                            nullptr),
              NERR_Success)
        << c.types;
    EXPECT_EQ(read, c.entries) << c.types;
    if (read) {
      EXPECT_EQ(Text(reinterpret_cast<SERVER_INFO_101*>(buffer)->sv101_name), "TESTBOX");
    }
    NetApiBufferFree(buffer);
  }

  // This computer's own record, with the comment an administrator gave its server (none at first).
  struct InfoCase {
    const char* what;
    const char16_t* server;
    DWORD level;
    const char16_t* comment;  // stored before the call; null stores none
    NET_API_STATUS expected;
    const char* shownComment;
  } infoCases[] = {
      {"level 101, no comment", nullptr, 101, nullptr, NERR_Success, ""},
      {"level 101 by name", u"\\\\testbox", 101, u"Vault host", NERR_Success, "Vault host"},
      {"level 100", u"TESTBOX", 100, nullptr, NERR_Success, nullptr},
      {"other level", nullptr, 102, nullptr, ERROR_INVALID_LEVEL, nullptr},
      {"other computer", u"\\\\ELSEWHERE", 101, nullptr, ERROR_BAD_NETPATH, nullptr},
  };
  for (const InfoCase& c : infoCases) {
    SCOPED_TRACE(c.what);
    if (c.comment) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCvServerParametersKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr),
                ERROR_SUCCESS);
      RegSetValueExW(key, kCvServerCommentValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.comment),
                     static_cast<DWORD>((std::u16string(c.comment).size() + 1) * 2));
      RegCloseKey(key);
    }
    buffer = reinterpret_cast<LPBYTE>(1);
    ASSERT_EQ(NetServerGetInfo(c.server, c.level, &buffer), c.expected);
    if (c.expected != NERR_Success) {
      EXPECT_EQ(buffer, nullptr);
      continue;
    }
    const auto* info = reinterpret_cast<SERVER_INFO_101*>(buffer);
    EXPECT_EQ(info->sv101_platform_id, 500u);
    EXPECT_EQ(Text(info->sv101_name), "TESTBOX");
    if (c.level == 101) {
      EXPECT_EQ(info->sv101_version_major, 10u);
      EXPECT_EQ(info->sv101_type, SV_TYPE_WORKSTATION | SV_TYPE_SERVER);
      EXPECT_EQ(Text(info->sv101_comment), c.shownComment);
    }
    NetApiBufferFree(buffer);
  }

  EXPECT_EQ(NetGetAnyDCName(nullptr, nullptr, &buffer), NERR_DCNotFound);
  EXPECT_EQ(NetGetDCName(nullptr, u"WORKGROUP", &buffer), NERR_DCNotFound);

  // Parts find the controller call by name in "netapi32.dll".
  HMODULE netapi = LoadLibraryW(u"netapi32.dll");
  ASSERT_NE(netapi, nullptr);
  auto getDc = reinterpret_cast<decltype(&DsGetDcNameW)>(reinterpret_cast<void*>(GetProcAddress(netapi, "DsGetDcNameW")));
  ASSERT_NE(getDc, nullptr);
  DOMAIN_CONTROLLER_INFOW* info = nullptr;
  EXPECT_EQ(getDc(nullptr, nullptr, nullptr, nullptr, 0x80010001, &info), ERROR_NO_SUCH_DOMAIN);
  EXPECT_EQ(info, nullptr);
  FreeLibrary(netapi);
  HANDLE ds = reinterpret_cast<HANDLE>(1);
  EXPECT_EQ(DsBindW(nullptr, nullptr, &ds), ERROR_NO_SUCH_DOMAIN);
  EXPECT_EQ(ds, nullptr);
}

TEST_F(DirectoryTest, LdapHasNoServerToReach) {
  LDAP* session = ldap_init(const_cast<WCHAR*>(u"dc.example.org"), LDAP_PORT);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(ldap_set_option(session, LDAP_OPT_PROTOCOL_VERSION, &LDAP_VERSION3), LDAP_SUCCESS);
  EXPECT_EQ(ldap_set_option(session, LDAP_OPT_REFERRALS, LDAP_OPT_OFF), LDAP_SUCCESS);
  EXPECT_EQ(ldap_connect(session, nullptr), LDAP_SERVER_DOWN);
  EXPECT_EQ(ldap_bind_s(session, nullptr, nullptr, LDAP_AUTH_NEGOTIATE), LDAP_SERVER_DOWN);
  LDAPMessage* result = reinterpret_cast<LDAPMessage*>(1);
  EXPECT_EQ(ldap_search_s(session, u"", LDAP_SCOPE_BASE, u"(objectClass=*)", nullptr, 0, &result), LDAP_SERVER_DOWN);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(ldap_first_entry(session, result), nullptr);
  EXPECT_EQ(ldap_msgfree(result), LDAP_SUCCESS);
  EXPECT_EQ(LdapMapErrorToWin32(LDAP_SERVER_DOWN), 8250u);
  EXPECT_EQ(LdapMapErrorToWin32(LDAP_SUCCESS), ERROR_SUCCESS);
  EXPECT_EQ(ldap_unbind(session), LDAP_SUCCESS);
}

}  // namespace
