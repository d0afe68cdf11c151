#include "MachineSettings.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>
#include <Security/Accounts.h>

#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

namespace {

constexpr char16_t kComputerNameKey[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr char16_t kTcpipKey[] = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

std::string Narrow(const std::u16string& s) { return WideToUtf8(s); }

// A temporary state root with an account file and fixed computer names.
class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The accounts' own IDs are chosen at run time (TestSupport/TestAccountIds.h): alice {0}, bob {1}, shared {2}
    // (a user and, under {3}, a group), devs {4}.
    std::ofstream(root_.path() + "/accounts") << CvWithTestAccountIds(std::string("# test accounts\n"
                                                 "user:alice:{0}:{0}:Alice Liddell:salt$hash:with:colons\n"
                                                 "user:bob:{1}:100:Bob:x\n"
                                                 "user:shared:{2}:{2}::x\n"
                                                 "user:root:0:0:root:x\n"
                                                 "not a record\n"
                                                 "group:alice:{0}:\n"
                                                 "group:users:100:alice,bob\n"
                                                 "group:sudo:27:alice\n"
                                                 "group:shared:{3}:bob\n"
                                                 "group:devs:{4}:alice,bob\n"));
    SetString(kComputerNameKey, u"ComputerName", u"TestBox");
    SetString(kTcpipKey, u"Hostname", u"testbox");
    SetString(kTcpipKey, u"Domain", u"example.org");
  }

  static void SetString(const char16_t* subKey, const char16_t* name, const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  static void DeleteValue(const char16_t* subKey, const char16_t* name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }

  CvTempStateRoot root_;
};

struct Account {
  const char16_t* input;  // as given to LookupAccountNameW
  const char16_t* sid;
  const char16_t* name;  // as LookupAccountSidW gives it back
  const char16_t* domain;
  SID_NAME_USE use;
};

const Account kAccounts[] = {
    {u"alice", u"S-1-22-1-{0}", u"alice", u"TESTBOX", SidTypeUser},
    {u"TESTBOX\\bob", u"S-1-22-1-{1}", u"bob", u"TESTBOX", SidTypeUser},
    {u"testbox.example.org\\alice", u"S-1-22-1-{0}", u"alice", u"TESTBOX", SidTypeUser},
    {u"devs", u"S-1-22-2-{4}", u"devs", u"TESTBOX", SidTypeAlias},
    {u"shared", u"S-1-22-1-{2}", u"shared", u"TESTBOX", SidTypeUser},  // the user wins over the group
    {u"TESTBOX\\users", u"S-1-22-2-100", u"users", u"TESTBOX", SidTypeAlias},
    {u"root", u"S-1-5-18", u"SYSTEM", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"NT AUTHORITY\\SYSTEM", u"S-1-5-18", u"SYSTEM", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"Everyone", u"S-1-1-0", u"Everyone", u"", SidTypeWellKnownGroup},
    {u"CREATOR OWNER", u"S-1-3-0", u"CREATOR OWNER", u"", SidTypeWellKnownGroup},
    {u"network", u"S-1-5-2", u"NETWORK", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"NT AUTHORITY\\BATCH", u"S-1-5-3", u"BATCH", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"INTERACTIVE", u"S-1-5-4", u"INTERACTIVE", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"SERVICE", u"S-1-5-6", u"SERVICE", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"ANONYMOUS LOGON", u"S-1-5-7", u"ANONYMOUS LOGON", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"Authenticated Users", u"S-1-5-11", u"Authenticated Users", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"LOCAL SERVICE", u"S-1-5-19", u"LOCAL SERVICE", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"NETWORK SERVICE", u"S-1-5-20", u"NETWORK SERVICE", u"NT AUTHORITY", SidTypeWellKnownGroup},
    {u"BUILTIN\\Administrators", u"S-1-5-32-544", u"Administrators", u"BUILTIN", SidTypeAlias},
    {u"Users", u"S-1-5-32-545", u"Users", u"BUILTIN", SidTypeAlias},  // well-known before the group "users"
    {u"guests", u"S-1-5-32-546", u"Guests", u"BUILTIN", SidTypeAlias},
    {u"", u"S-1-22-1", u"TESTBOX", u"TESTBOX", SidTypeDomain},  // no name: the computer's own domain
    {u"testbox", u"S-1-22-1", u"TESTBOX", u"TESTBOX", SidTypeDomain},
    {u"Backup Operators", u"S-1-5-32-551", u"Backup Operators", u"BUILTIN", SidTypeAlias},
    {u"NT AUTHORITY\\SELF", u"S-1-5-10", u"SELF", u"NT AUTHORITY", SidTypeWellKnownGroup},
};

}  // namespace

TEST_F(AccountsTest, NamesAndSidsMapBothWays) {
  for (const Account& a : kAccounts) {
    SCOPED_TRACE(Narrow(a.input));
    BYTE sid[SECURITY_MAX_SID_SIZE];
    WCHAR domain[64];
    DWORD sidLength = sizeof sid, domainLength = 64;
    SID_NAME_USE use{};
    ASSERT_TRUE(LookupAccountNameW(nullptr, a.input, sid, &sidLength, domain, &domainLength, &use))
        << GetLastError();
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(sid, &text));
    EXPECT_EQ(Narrow(text), Narrow(CvWithTestAccountIds(std::u16string(a.sid))));
    LocalFree(text);
    EXPECT_EQ(sidLength, GetLengthSid(sid));
    EXPECT_EQ(Narrow(domain), Narrow(a.domain));
    EXPECT_EQ(domainLength, std::char_traits<char16_t>::length(a.domain));
    EXPECT_EQ(use, a.use);

    WCHAR name[64];
    DWORD nameLength = 64;
    domainLength = 64;
    use = SidTypeInvalid;
    ASSERT_TRUE(LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) << GetLastError();
    EXPECT_EQ(Narrow(name), Narrow(a.name));
    EXPECT_EQ(nameLength, std::char_traits<char16_t>::length(a.name));
    EXPECT_EQ(Narrow(domain), Narrow(a.domain));
    EXPECT_EQ(use, a.use);
  }
}

TEST_F(AccountsTest, UnknownAccountsAndOtherComputersFail) {
  struct Case {
    const char16_t* system;
    const char16_t* name;
    DWORD error;
  } names[] = {
      {nullptr, u"nobody-here", ERROR_NONE_MAPPED},   {nullptr, u"OTHERBOX\\alice", ERROR_NONE_MAPPED},
      {nullptr, u"NT AUTHORITY\\alice", ERROR_NONE_MAPPED}, {nullptr, u"BUILTIN\\alice", ERROR_NONE_MAPPED},
      {nullptr, u"TESTBOX\\", ERROR_NONE_MAPPED},
      {u"OTHERBOX", u"alice", RPC_S_SERVER_UNAVAILABLE}, {u"\\\\OTHERBOX", u"Everyone", RPC_S_SERVER_UNAVAILABLE},
      {u"\\\\testbox", u"alice", ERROR_SUCCESS},      {u"TESTBOX.example.org", u"alice", ERROR_SUCCESS},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(Narrow(c.name) + " on " + (c.system ? Narrow(c.system) : "(null)"));
    BYTE sid[SECURITY_MAX_SID_SIZE];
    WCHAR domain[64];
    DWORD sidLength = sizeof sid, domainLength = 64;
    SID_NAME_USE use{};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LookupAccountNameW(c.system, c.name, sid, &sidLength, domain, &domainLength, &use),
              c.error == ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), c.error);
  }
  struct SidCase {
    const char16_t* system;
    const char16_t* sid;
    DWORD error;
  } sids[] = {
      {nullptr, u"S-1-22-1-{9}", ERROR_NONE_MAPPED},
      {nullptr, u"S-1-22-2-{9}", ERROR_NONE_MAPPED},
      {nullptr, u"S-1-22-3-{0}", ERROR_NONE_MAPPED},
      {nullptr, u"S-1-5-21-1-2-3-500", ERROR_NONE_MAPPED},
      {u"OTHERBOX", u"S-1-5-18", RPC_S_SERVER_UNAVAILABLE},
  };
  for (const auto& c : sids) {
    const std::u16string text = CvWithTestAccountIds(std::u16string(c.sid));
    SCOPED_TRACE(Narrow(text));
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(text.c_str(), &sid));
    WCHAR name[64], domain[64];
    DWORD nameLength = 64, domainLength = 64;
    SID_NAME_USE use{};
    EXPECT_FALSE(LookupAccountSidW(c.system, sid, name, &nameLength, domain, &domainLength, &use));
    EXPECT_EQ(GetLastError(), c.error);
    LocalFree(sid);
  }
}

TEST_F(AccountsTest, SmallBuffersReportBothSizes) {
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(CvWithTestAccountIds(std::u16string(u"S-1-22-1-{0}")).c_str(), &sid));
  WCHAR name[64], domain[64];
  SID_NAME_USE use{};
  struct Case {
    DWORD nameLength, domainLength;
  } small[] = {{0, 0}, {5, 64}, {64, 7}};
  for (const auto& c : small) {
    SCOPED_TRACE(testing::Message() << c.nameLength << "/" << c.domainLength);
    DWORD nameLength = c.nameLength, domainLength = c.domainLength;
    EXPECT_FALSE(LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(nameLength, 6u);    // "alice" + terminator
    EXPECT_EQ(domainLength, 8u);  // "TESTBOX" + terminator
  }
  LocalFree(sid);

  BYTE sidBuffer[SECURITY_MAX_SID_SIZE];
  for (DWORD sidLength : {0u, 15u}) {
    DWORD length = sidLength, domainLength = 64;
    EXPECT_FALSE(LookupAccountNameW(nullptr, u"alice", sidBuffer, &length, domain, &domainLength, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(domainLength, 8u);
  }
}

TEST_F(AccountsTest, UserNameIsTheProcessAccount) {
  const uid_t uid = geteuid();
  if (uid != 0) std::ofstream(root_.path() + "/accounts", std::ios::app) << "user:tester:" << uid << ":1:T:x\n";
  const std::u16string expected = uid == 0 ? u"SYSTEM" : u"tester";
  WCHAR name[UNLEN + 1];
  DWORD size = 3;
  EXPECT_FALSE(GetUserNameW(name, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, expected.size() + 1);
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(Narrow(name), Narrow(expected));
  EXPECT_EQ(size, expected.size() + 1);
}

TEST_F(AccountsTest, ComputerNamesComeFromTheRegistry) {
  struct Case {
    COMPUTER_NAME_FORMAT format;
    const char16_t* expected;
  } cases[] = {
      {ComputerNameNetBIOS, u"TESTBOX"},
      {ComputerNamePhysicalNetBIOS, u"TESTBOX"},
      {ComputerNameDnsHostname, u"testbox"},
      {ComputerNameDnsDomain, u"example.org"},
      {ComputerNameDnsFullyQualified, u"testbox.example.org"},
      {ComputerNamePhysicalDnsFullyQualified, u"testbox.example.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const DWORD length = static_cast<DWORD>(std::char_traits<char16_t>::length(c.expected));
    WCHAR buffer[64];
    DWORD size = length;
    EXPECT_FALSE(GetComputerNameExW(c.format, buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(size, length + 1);
    ASSERT_TRUE(GetComputerNameExW(c.format, buffer, &size));
    EXPECT_EQ(Narrow(buffer), Narrow(c.expected));
    EXPECT_EQ(size, length);
  }
  WCHAR buffer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = 7;
  EXPECT_FALSE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 8u);
  ASSERT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(Narrow(buffer), "TESTBOX");
  EXPECT_EQ(size, 7u);
  size = 64;
  EXPECT_FALSE(GetComputerNameExW(ComputerNameMax, buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(AccountsTest, ComputerNamesFallBackToTheHostName) {
  SetString(kComputerNameKey, u"ComputerName", u"a-very-long-computer-name");
  WCHAR buffer[64];
  DWORD size = 64;
  ASSERT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(Narrow(buffer), "A-VERY-LONG-COM");

  DeleteValue(kComputerNameKey, u"ComputerName");
  DeleteValue(kTcpipKey, u"Hostname");
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string label(host);
  label = label.substr(0, label.find('.'));
  std::string upper = label.substr(0, MAX_COMPUTERNAME_LENGTH);
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  size = 64;
  ASSERT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(Narrow(buffer), upper);
  size = 64;
  ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, buffer, &size));
  EXPECT_EQ(Narrow(buffer), label);
}

TEST_F(AccountsTest, AdministratorsGroupIsASetting) {
  EXPECT_EQ(cvsec::AdministratorsGroupName(), "sudo");
  SetString(u"SOFTWARE\\Corvana\\Security", u"AdministratorsGroup", u"wheel");
  EXPECT_EQ(cvsec::AdministratorsGroupName(), "wheel");
}
