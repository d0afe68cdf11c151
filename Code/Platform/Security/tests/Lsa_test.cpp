#include "SecurityTestRoot.h"

#include <Security/Lsa.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sectest::SidString;

std::string Text(const LSA_UNICODE_STRING& s) {
  EXPECT_EQ(s.Buffer[s.Length / 2], u'\0');
  EXPECT_EQ(s.MaximumLength, s.Length + 2);
  return WideToUtf8(std::u16string(s.Buffer, s.Length / 2));
}

LSA_UNICODE_STRING Counted(const char16_t* text) {
  const auto bytes = static_cast<USHORT>(std::char_traits<char16_t>::length(text) * 2);
  return LSA_UNICODE_STRING{bytes, bytes, const_cast<PWSTR>(text)};
}

class LsaTest : public sectest::SecurityRoot {
 protected:
  void SetUp() override {
    SecurityRoot::SetUp();
    LSA_OBJECT_ATTRIBUTES attributes{};
    ASSERT_EQ(LsaOpenPolicy(nullptr, &attributes, POLICY_VIEW_LOCAL_INFORMATION | POLICY_LOOKUP_NAMES, &policy_),
              STATUS_SUCCESS);
  }
  void TearDown() override { EXPECT_EQ(LsaClose(policy_), STATUS_SUCCESS); }
  LSA_HANDLE policy_ = nullptr;
};

TEST_F(LsaTest, DomainsOfAMachineInNoDomain) {
  PVOID buffer = nullptr;
  ASSERT_EQ(LsaQueryInformationPolicy(policy_, PolicyPrimaryDomainInformation, &buffer), STATUS_SUCCESS);
  auto* primary = static_cast<POLICY_PRIMARY_DOMAIN_INFO*>(buffer);
  EXPECT_EQ(Text(primary->Name), "WORKGROUP");
  EXPECT_EQ(primary->Sid, nullptr);  // not in a domain
  LsaFreeMemory(buffer);

  sectest::SetMachineString(u"SOFTWARE\\Corvana\\Security", u"Workgroup", u"Lab");
  ASSERT_EQ(LsaQueryInformationPolicy(policy_, PolicyPrimaryDomainInformation, &buffer), STATUS_SUCCESS);
  EXPECT_EQ(Text(static_cast<POLICY_PRIMARY_DOMAIN_INFO*>(buffer)->Name), "LAB");
  LsaFreeMemory(buffer);

  ASSERT_EQ(LsaQueryInformationPolicy(policy_, PolicyAccountDomainInformation, &buffer), STATUS_SUCCESS);
  auto* account = static_cast<POLICY_ACCOUNT_DOMAIN_INFO*>(buffer);
  EXPECT_EQ(Text(account->DomainName), "TESTBOX");
  EXPECT_EQ(SidString(account->DomainSid), "S-1-22-1");
  LsaFreeMemory(buffer);

  EXPECT_EQ(LsaQueryInformationPolicy(policy_, PolicyDnsDomainInformation, &buffer), STATUS_INVALID_INFO_CLASS);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(LsaTest, NamesAndSidsByTheBatch) {
  LSA_UNICODE_STRING names[] = {Counted(u"alice"), Counted(u"nobody"), Counted(u"BUILTIN\\Users"),
                                Counted(u"Everyone"), Counted(u"TESTBOX\\bob"), Counted(u"SYSTEM")};
  LSA_REFERENCED_DOMAIN_LIST* domains = nullptr;
  LSA_TRANSLATED_SID2* sids = nullptr;
  ASSERT_EQ(LsaLookupNames2(policy_, 0, 6, names, &domains, &sids), STATUS_SOME_NOT_MAPPED);
  struct Expected {
    SID_NAME_USE use;
    std::string sid;  // empty: none
    const char* domain;
  } expected[] = {{SidTypeUser, sectest::Ids("S-1-22-1-{0}"), "TESTBOX"},
                  {SidTypeUnknown, "", nullptr},
                  {SidTypeAlias, "S-1-5-32-545", "BUILTIN"},
                  {SidTypeWellKnownGroup, "S-1-1-0", nullptr},
                  {SidTypeUser, sectest::Ids("S-1-22-1-{1}"), "TESTBOX"},
                  {SidTypeWellKnownGroup, "S-1-5-18", "NT AUTHORITY"}};
  ASSERT_EQ(domains->Entries, 3u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sids[i].Use, expected[i].use);
    EXPECT_EQ(sids[i].Sid ? SidString(sids[i].Sid) : "", expected[i].sid);
    if (!expected[i].domain) {
      EXPECT_EQ(sids[i].DomainIndex, -1);
      continue;
    }
    ASSERT_GE(sids[i].DomainIndex, 0);
    EXPECT_EQ(Text(domains->Domains[sids[i].DomainIndex].Name), expected[i].domain);
  }
  EXPECT_EQ(SidString(domains->Domains[sids[2].DomainIndex].Sid), "S-1-5-32");
  LsaFreeMemory(domains);
  LsaFreeMemory(sids);

  PSID unknown = nullptr, bob = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(sectest::Ids(u"S-1-22-1-{9}").c_str(), &unknown));
  ASSERT_TRUE(ConvertStringSidToSidW(sectest::Ids(u"S-1-22-1-{1}").c_str(), &bob));
  PSID both[] = {bob, unknown};
  LSA_TRANSLATED_NAME* translated = nullptr;
  ASSERT_EQ(LsaLookupSids(policy_, 2, both, &domains, &translated), STATUS_SOME_NOT_MAPPED);
  EXPECT_EQ(Text(translated[0].Name), "bob");
  EXPECT_EQ(Text(domains->Domains[translated[0].DomainIndex].Name), "TESTBOX");
  EXPECT_EQ(translated[1].Use, SidTypeUnknown);
  EXPECT_EQ(Text(translated[1].Name), sectest::Ids("S-1-22-1-{9}"));
  LsaFreeMemory(domains);
  LsaFreeMemory(translated);
  PSID none[] = {unknown};
  EXPECT_EQ(LsaLookupSids(policy_, 1, none, &domains, &translated), STATUS_NONE_MAPPED);
  LsaFreeMemory(domains);
  LsaFreeMemory(translated);
  LocalFree(unknown);
  LocalFree(bob);
}

TEST_F(LsaTest, HandlesAccessAndStatusCodes) {
  LSA_HANDLE viewOnly = nullptr;
  LSA_OBJECT_ATTRIBUTES attributes{};
  ASSERT_EQ(LsaOpenPolicy(nullptr, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &viewOnly), STATUS_SUCCESS);
  LSA_UNICODE_STRING name = Counted(u"alice");
  LSA_REFERENCED_DOMAIN_LIST* domains = nullptr;
  LSA_TRANSLATED_SID2* sids = nullptr;
  EXPECT_EQ(LsaLookupNames2(viewOnly, 0, 1, &name, &domains, &sids), STATUS_ACCESS_DENIED);
  EXPECT_EQ(LsaClose(viewOnly), STATUS_SUCCESS);
  EXPECT_EQ(LsaClose(viewOnly), STATUS_INVALID_HANDLE);

  LSA_UNICODE_STRING other = Counted(u"OTHERBOX");
  LSA_HANDLE remote = nullptr;
  EXPECT_EQ(LsaOpenPolicy(&other, &attributes, POLICY_ALL_ACCESS, &remote), RPC_NT_SERVER_UNAVAILABLE);
  LSA_UNICODE_STRING self = Counted(u"\\\\TestBox");
  ASSERT_EQ(LsaOpenPolicy(&self, &attributes, POLICY_ALL_ACCESS, &remote), STATUS_SUCCESS);
  LsaClose(remote);

  struct Case {
    NTSTATUS status;
    ULONG error;
  } cases[] = {{STATUS_SUCCESS, ERROR_SUCCESS},           {STATUS_NONE_MAPPED, ERROR_NONE_MAPPED},
               {STATUS_SOME_NOT_MAPPED, ERROR_SOME_NOT_MAPPED}, {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
               {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE}, {STATUS_NO_SUCH_DOMAIN, ERROR_NO_SUCH_DOMAIN},
               {RPC_NT_SERVER_UNAVAILABLE, RPC_S_SERVER_UNAVAILABLE}, {static_cast<NTSTATUS>(0xC0001234), 317}};
  for (const Case& c : cases) EXPECT_EQ(LsaNtStatusToWinError(c.status), c.error) << std::hex << c.status;
}

}  // namespace
