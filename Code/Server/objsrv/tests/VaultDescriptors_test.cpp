// The descriptors the server gives what it makes (KsVaultDescriptors.h): the one of an object an account makes,
// over what its parent hands down, read back in text form; and the administrators' one over a vault's root, its
// configuration and its root folder, evaluated for the tokens of the test accounts, LocalSystem and a configured
// manager.
#include "AccountsTestSupport.h"
#include "DescriptorTestSupport.h"
#include "KsDescriptorValue.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "KsSecuritySettings.h"
#include "KsVaultDescriptors.h"
#include "ObjsrvTestSupport.h"

#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> SidOf(const std::u16string& text) {
  PSID sid = nullptr;
  EXPECT_TRUE(ConvertStringSidToSidW(text.c_str(), &sid));
  if (!sid) return {};
  const auto* first = static_cast<const BYTE*>(sid);
  std::vector<BYTE> bytes(first, first + GetLengthSid(sid));
  LocalFree(sid);
  return bytes;
}

// The descriptor's text form (owner, group and DACL), or "" for a value that is none.
std::u16string TextOf(const VARIANT& value) {
  if (value.vt != (VT_ARRAY | VT_UI1)) return u"";
  return KsTestDescriptorText(value,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION)
      .value_or(u"(no descriptor)");
}

class VaultDescriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root_.path() + "/accounts") << KsTestAccountsText();
    KsTestAttach();
    KsReadProductRoot();
    KsForgetSecuritySettings();
  }
  // The rights the account of uid holds under value, evaluated as the section evaluates a stored value.
  static DWORD RightsOf(uid_t uid, const VARIANT& value, bool aclMode) {
    HANDLE token = nullptr, check = nullptr;
    EXPECT_TRUE(CvCreateTokenForUid(uid, LOGON32_LOGON_NETWORK, &token));
    EXPECT_TRUE(DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenImpersonation, &check));
    DWORD mask = 0;
    EXPECT_EQ(S_OK, KsEvaluateDescriptor(value, aclMode, check, &mask));
    CloseHandle(check);
    CloseHandle(token);
    return mask;
  }

  CvTempStateRoot root_;
};

// The maker owns what it makes and holds every right on it; the rest is what the parent hands down (its group, its
// allowed and denied entries in order, their flags), the maker's own entry not twice. Under no descriptor, or one
// without a DACL, every account keeps every right but changing security.
TEST_F(VaultDescriptors, AMakersDescriptorOwnsWhatItMakesAndKeepsWhatTheParentHandsDown) {
  struct Case {
    const char* what;
    const char16_t* inherited;  // null: none
    const char16_t* made;
  };
  const Case cases[] = {
      {"a root folder's", u"O:SYG:SYD:(A;;GA;;;SY)(A;;0xa000;;;WD)",
       u"O:S-1-22-1-{0}G:SYD:(A;;0x5e000;;;S-1-22-1-{0})(A;;GA;;;SY)(A;;0xa000;;;WD)"},
      {"none", nullptr, u"O:S-1-22-1-{0}G:S-1-22-1-{0}D:(A;;0x5e000;;;S-1-22-1-{0})(A;;0x1e000;;;WD)"},
      {"one without a DACL", u"O:SYG:SY", u"O:S-1-22-1-{0}G:SYD:(A;;0x5e000;;;S-1-22-1-{0})(A;;0x1e000;;;WD)"},
      {"denials and flags kept", u"O:SYG:SYD:(D;;0x4000;;;S-1-22-1-{1})(A;OICI;0x2000;;;WD)",
       u"O:S-1-22-1-{0}G:SYD:(A;;0x5e000;;;S-1-22-1-{0})(D;;0x4000;;;S-1-22-1-{1})(A;OICI;0x2000;;;WD)"},
      {"the maker's own entry once", u"O:SYG:SYD:(A;;0x5e000;;;S-1-22-1-{0})(A;;0x2000;;;WD)",
       u"O:S-1-22-1-{0}G:SYD:(A;;0x5e000;;;S-1-22-1-{0})(A;;0x2000;;;WD)"},
  };
  const std::vector<BYTE> alice = SidOf(KsTestIds(u"S-1-22-1-{0}"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VariantValue inherited;
    inherited.Ptr()->vt = VT_NULL;
    if (c.inherited) inherited = KsTestDescriptor(KsTestIds(c.inherited));
    VariantValue made;
    ASSERT_EQ(S_OK, KsMakerDescriptor(inherited.Get(), alice, false, made.Ptr()));
    EXPECT_EQ(TextOf(KsTestDescriptor(KsTestIds(c.made)).Get()), TextOf(made.Get()));
    // The maker may change its security (an owner may), the others may not.
    EXPECT_NE(0u, RightsOf(kTestAlice, made.Get(), false) & kKsRightWriteDac);
    EXPECT_EQ(0u, RightsOf(kTestBob, made.Get(), false) & kKsRightWriteDac);
  }
}

// In ACL mode the value is the bare DACL, the maker's entry first; what it is not made from is refused.
TEST_F(VaultDescriptors, AMakersDescriptorInAclModeAndOfValuesOfNoForm) {
  const std::vector<BYTE> alice = SidOf(KsTestIds(u"S-1-22-1-{0}"));
  VariantValue folder;
  ASSERT_EQ(S_OK, KsAdministeredDescriptor(kKsRightView, true, folder.Ptr()));
  VariantValue made;
  ASSERT_EQ(S_OK, KsMakerDescriptor(folder.Get(), alice, true, made.Ptr()));
  EXPECT_TRUE(KsIsDescriptorValue(made.Get(), true));
  EXPECT_EQ(kKsRightsAll, RightsOf(kTestAlice, made.Get(), true));
  EXPECT_EQ(kKsRightView, RightsOf(kTestBob, made.Get(), true));

  VariantValue text(u"O:SYG:SYD:(A;;GA;;;WD)");
  EXPECT_EQ(E_INVALIDARG, KsMakerDescriptor(text.Get(), alice, false, made.Ptr()));
  EXPECT_EQ(VT_EMPTY, made.Type());
  EXPECT_EQ(E_INVALIDARG, KsMakerDescriptor(folder.Get(), alice, false, made.Ptr()));  // an ACL is no descriptor
  EXPECT_EQ(E_INVALIDARG, KsMakerDescriptor(KsTestDescriptor(u"O:SYG:SYD:").Get(), {}, false, made.Ptr()));
}

// The administrators (LocalSystem, the account this process runs as, a configured manager this computer knows)
// hold every right under the administrators' descriptor; every other account holds what it is given. The process's
// account owns it.
TEST_F(VaultDescriptors, TheAdministratorsHoldEveryRightAndEveryoneElseWhatTheyAreGiven) {
  const std::u16string oml = std::u16string(KsGetProductRoot()) + u"\\OML";
  KsTestWriteString(HKEY_LOCAL_MACHINE, oml + u"\\KSSecurityManagerAccount", nullptr, u"alice");
  for (const DWORD others : {kKsRightView, kKsRightView | kKsRightCreate}) {
    SCOPED_TRACE(others);
    VariantValue descriptor;
    ASSERT_EQ(S_OK, KsAdministeredDescriptor(others, false, descriptor.Ptr()));
    EXPECT_EQ(kKsRightsAll, RightsOf(0, descriptor.Get(), false) & kKsRightsAll);
    EXPECT_EQ(kKsRightsAll, RightsOf(getuid(), descriptor.Get(), false) & kKsRightsAll);
    EXPECT_EQ(kKsRightsAll, RightsOf(kTestAlice, descriptor.Get(), false) & kKsRightsAll);
    EXPECT_EQ(others, RightsOf(kTestBob, descriptor.Get(), false));
    void* bytes = nullptr;
    SafeArrayAccessData(descriptor.Get().parray, &bytes);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    EXPECT_TRUE(GetSecurityDescriptorOwner(bytes, &owner, &defaulted));
    const std::vector<BYTE> process = KsProcessAccountSid();
    EXPECT_TRUE(owner && EqualSid(owner, const_cast<BYTE*>(process.data())));
    SafeArrayUnaccessData(descriptor.Get().parray);
  }
  // An account no longer configured is no longer named in what is made from then on.
  KsTestWriteString(HKEY_LOCAL_MACHINE, oml + u"\\KSSecurityManagerAccount", nullptr, u"");
  VariantValue later;
  ASSERT_EQ(S_OK, KsAdministeredDescriptor(kKsRightView, false, later.Ptr()));
  EXPECT_EQ(kKsRightView, RightsOf(kTestAlice, later.Get(), false));
}

}  // namespace
