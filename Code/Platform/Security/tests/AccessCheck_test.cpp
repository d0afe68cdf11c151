#include "SecurityTestRoot.h"

#include <Security/Access.h>
#include <Sync/KernelObject.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The object-specific rights the vault's objects map generic ones to.
GENERIC_MAPPING kMapping{0x2000, 0x6000, 0xA000, 0x5E000};

class AccessCheckTest : public sectest::SecurityRoot {
 protected:
  void SetUp() override {
    SecurityRoot::SetUp();
    HANDLE primary = nullptr;
    ASSERT_TRUE(CvCreateTokenForUid(sectest::Alice(), LOGON32_LOGON_NETWORK, &primary));  // alice: users, sudo (admin)
    ASSERT_TRUE(DuplicateTokenEx(primary, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation,
                                 &alice_));
    CloseHandle(primary);
  }
  void TearDown() override { CloseHandle(alice_); }

  static std::vector<BYTE> Descriptor(const char16_t* text) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ULONG size = 0;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &sd, &size))
        << WideToUtf8(text) << " " << GetLastError();
    std::vector<BYTE> bytes(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + size);
    LocalFree(sd);
    return bytes;
  }

  void SetUsersGroup(bool enabled) {
    PSID users = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-22-2-100", &users));
    TOKEN_GROUPS change{1, {{users, enabled ? SE_GROUP_ENABLED : 0}}};
    ASSERT_TRUE(AdjustTokenGroups(alice_, FALSE, &change, 0, nullptr, nullptr)) << GetLastError();
    LocalFree(users);
  }

  HANDLE alice_ = nullptr;
};

TEST_F(AccessCheckTest, RulesOfTheDacl) {
  struct Case {
    const char* what;
    const char16_t* sd;
    DWORD desired;
    BOOL status;
    DWORD granted;
    bool usersDisabled = false;
  };
  const Case cases[] = {
      {"allow", u"O:SYG:SYD:(A;;0x2000;;;WD)", 0x2000, TRUE, 0x2000},
      {"allow for another user", u"O:SYG:SYD:(A;;0x2000;;;S-1-22-1-{1})", 0x2000, FALSE, 0},
      {"deny", u"O:SYG:SYD:(D;;0x2000;;;S-1-22-1-{0})(A;;GA;;;WD)", 0x2000, FALSE, 0},
      {"deny after allow", u"O:SYG:SYD:(A;;0x6000;;;WD)(D;;0x4000;;;S-1-22-1-{0})", 0x6000, TRUE, 0x6000},
      {"deny of a part of the asked bits", u"O:SYG:SYD:(A;;0x2000;;;WD)(D;;0x4000;;;WD)(A;;0x4000;;;WD)", 0x6000,
       FALSE, 0},
      {"generic desired", u"O:SYG:SYD:(A;;0x2000;;;BU)", GENERIC_READ, TRUE, 0x2000},
      {"generic ace", u"O:SYG:SYD:(A;;GA;;;WD)", GENERIC_WRITE, TRUE, 0x6000},
      {"generic ace short of the desired", u"O:SYG:SYD:(A;;GR;;;WD)", 0x6000, FALSE, 0},
      {"owner rights", u"O:S-1-22-1-{0}G:SYD:", READ_CONTROL | WRITE_DAC, TRUE, READ_CONTROL | WRITE_DAC},
      {"owner rights through an enabled group", u"O:BAG:SYD:(D;;WD;;;WD)", WRITE_DAC, TRUE, WRITE_DAC},
      {"owner rights only", u"O:S-1-22-1-{0}G:SYD:", 0x2000, FALSE, 0},
      {"owner with maximum", u"O:S-1-22-1-{0}G:SYD:", MAXIMUM_ALLOWED, TRUE, READ_CONTROL | WRITE_DAC},
      {"maximum", u"O:SYG:SYD:(D;;0x4000;;;WD)(A;;0x6000;;;BU)", MAXIMUM_ALLOWED, TRUE, 0x2000},
      {"maximum and a denied bit", u"O:SYG:SYD:(D;;0x4000;;;WD)(A;;0x6000;;;BU)", MAXIMUM_ALLOWED | 0x4000, FALSE, 0},
      {"maximum with an allow before the deny", u"O:SYG:SYD:(A;;0x6000;;;BU)(D;;0x4000;;;WD)", MAXIMUM_ALLOWED, TRUE,
       0x6000},
      {"no DACL", u"O:SYG:SY", 0x6000, TRUE, 0x6000},
      {"null DACL with maximum", u"O:SYG:SYD:NO_ACCESS_CONTROL", MAXIMUM_ALLOWED, TRUE, 0x5E000},
      {"empty DACL", u"O:SYG:SYD:", 0x2000, FALSE, 0},
      {"empty DACL with maximum", u"O:SYG:SYD:", MAXIMUM_ALLOWED, FALSE, 0},
      {"inherit-only", u"O:SYG:SYD:(A;OICIIO;0x2000;;;WD)", 0x2000, FALSE, 0},
      {"inherited still applies", u"O:SYG:SYD:(A;ID;0x2000;;;WD)", 0x2000, TRUE, 0x2000},
      {"group enabled", u"O:SYG:SYD:(A;;0x2000;;;S-1-22-2-100)", 0x2000, TRUE, 0x2000},
      {"group disabled", u"O:SYG:SYD:(A;;0x2000;;;S-1-22-2-100)", 0x2000, FALSE, 0, true},
      {"deny to a disabled group", u"O:SYG:SYD:(D;;0x2000;;;S-1-22-2-100)(A;;0x2000;;;WD)", 0x2000, TRUE, 0x2000,
       true},
      {"audit aces are not access", u"O:SYG:SYD:(A;;0x2000;;;WD)S:(AU;;0x2000;;;WD)", 0x2000, TRUE, 0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUsersGroup(!c.usersDisabled);
    std::vector<BYTE> sd = Descriptor(sectest::Ids(c.sd).c_str());
    PRIVILEGE_SET privileges{};
    DWORD privilegesLength = sizeof privileges;
    DWORD granted = 0xDEAD;
    BOOL status = 2;
    SetLastError(0xBEEF);
    ASSERT_TRUE(AccessCheck(sd.data(), alice_, c.desired, &kMapping, &privileges, &privilegesLength, &granted,
                            &status))
        << GetLastError();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(granted, c.granted);
    EXPECT_EQ(GetLastError(), c.status ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
  }
}

TEST_F(AccessCheckTest, RefusedArguments) {
  std::vector<BYTE> sd = Descriptor(u"O:SYG:SYD:(A;;GA;;;WD)");
  PRIVILEGE_SET privileges{};
  DWORD length = sizeof privileges, granted = 0;
  BOOL status = FALSE;

  HANDLE primary = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &primary));
  EXPECT_FALSE(AccessCheck(sd.data(), primary, 0x2000, &kMapping, &privileges, &length, &granted, &status));
  EXPECT_EQ(GetLastError(), ERROR_NO_IMPERSONATION_TOKEN);
  CloseHandle(primary);

  for (const char16_t* partial : {u"G:SYD:(A;;GA;;;WD)", u"O:SYD:(A;;GA;;;WD)"}) {
    std::vector<BYTE> missing = Descriptor(partial);
    EXPECT_FALSE(AccessCheck(missing.data(), alice_, 0x2000, &kMapping, &privileges, &length, &granted, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
  }

  length = sizeof(PRIVILEGE_SET) - 1;
  EXPECT_FALSE(AccessCheck(sd.data(), alice_, 0x2000, &kMapping, &privileges, &length, &granted, &status));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, sizeof(PRIVILEGE_SET));

  HANDLE anonymous = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(alice_, TOKEN_QUERY, nullptr, SecurityAnonymous, TokenImpersonation, &anonymous));
  EXPECT_FALSE(AccessCheck(sd.data(), anonymous, 0x2000, &kMapping, &privileges, &length, &granted, &status));
  EXPECT_EQ(GetLastError(), ERROR_BAD_IMPERSONATION_LEVEL);
  CloseHandle(anonymous);

  PSID users = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(u"BU", &users));
  TOKEN_GROUPS change{1, {{users, 0}}};
  EXPECT_FALSE(AdjustTokenGroups(alice_, FALSE, &change, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CANT_DISABLE_MANDATORY);
  LocalFree(users);
}

}  // namespace
