// Who may purge an object or remove history through the real section: a privileged section, or (where the
// descriptors decide, not the roles) the account holding every right on what goes; an account that may only read
// and write is refused, and nothing of the object, its history or the removal date changes then.
#include "AccountsTestSupport.h"
#include "DescriptorTestSupport.h"
#include "KsPrivilegedAccessKey.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <Base/LocalMemory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <TestSupport/ComOut.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
const uid_t kAlice = kTestAlice;

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

// The SID text of the account this test runs under.
std::u16string OwnSidText() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return u"";
  std::vector<BYTE> buffer(1040);
  DWORD needed = 0;
  std::u16string text;
  if (GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
    LPWSTR converted = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &converted)) {
      text = reinterpret_cast<const char16_t*>(converted);
      LocalFree(converted);
    }
  }
  CloseHandle(token);
  return text;
}

class SectionPurgeAccess : public SectionTest {
 protected:
  void SetUp() override {
    std::ofstream(root_.path() + "/accounts") << KsTestIds("user:alice:{0}:{0}:Alice:x\ngroup:alice:{0}:\n");
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ASSERT_TRUE(CvCreateTokenForUid(kAlice, LOGON32_LOGON_NETWORK, &alice_));
    ownSid_ = OwnSidText();
    ASSERT_FALSE(ownSid_.empty());
  }
  void TearDown() override {
    if (alice_) CloseHandle(alice_);
    SectionTest::TearDown();
  }

  // A new committed object with a value; the object and the vault's root context grant this test's account
  // every right and alice aliceRights. The vault's role-based switch is set as asked.
  GUID MakeObject(const char16_t* aliceRights, bool roleBased) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    ComPtr<IKSMetaStore2> switches;
    EXPECT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, Out(switches)));
    EXPECT_EQ(S_OK, switches->put_UseRoleBasedSecurity(roleBased ? VARIANT_TRUE : VARIANT_FALSE)) << Why();
    ComPtr<IKSContext> context;
    EXPECT_EQ(S_OK, section->get_Context(&context)) << Why();
    BStr contextText;
    EXPECT_EQ(S_OK, context->get_ID(&contextText));
    GUID contextId{}, id{};
    EXPECT_EQ(S_OK, section->IdFromString(contextText.Get(), &contextId));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSObject> object, contextObject;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0, &object)) << Why();
    EXPECT_EQ(S_OK, section->OpenObject(contextId, &contextObject)) << Why();
    if (!object || !contextObject) return id;
    EXPECT_EQ(S_OK, object->GetID(&id));
    ComPtr<IKSExtendedObject> writable;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(writable)));
    EXPECT_EQ(S_OK, writable->SetAttribute(1, 0, BStr(u"Colour").Get(), VariantValue(u"red").Get())) << Why();
    const std::u16string sddl =
        u"O:SYG:SYD:(A;;GA;;;" + ownSid_ + u")(A;;" + aliceRights + KsTestIds(u";;;S-1-22-1-{0})");
    for (IKSObject* target : {object.Get(), contextObject.Get()}) {
      ComPtr<IKSObjectSecurity> security;
      EXPECT_EQ(S_OK, target->QueryInterface(IID_IKSObjectSecurity, Out(security)));
      EXPECT_EQ(S_OK, security->PutObjectDescriptor(KsTestDescriptor(sddl).Ptr())) << Why();
    }
    EXPECT_EQ(S_OK, section->Commit());
    return id;
  }

  // What a refused call must leave alone: whether the object opens, and the removal date of the root context.
  std::string Snapshot(const GUID& id) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSObject> object;
    std::string shown = SUCCEEDED(section->OpenObject(id, &object)) ? "object;" : "gone;";
    ComPtr<IKSContext> context;
    EXPECT_EQ(S_OK, section->get_Context(&context));
    BStr contextText;
    EXPECT_EQ(S_OK, context->get_ID(&contextText));
    GUID contextId{};
    EXPECT_EQ(S_OK, section->IdFromString(contextText.Get(), &contextId));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, Out(extended)));
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items));
    ComPtr<IKSItem> item;
    EXPECT_EQ(S_OK, items->OpenItem(contextId, &item));
    VariantValue removed;
    if (item) {
      EXPECT_EQ(S_OK, item->GetAttribute(BStr(u"_REMOVEDHISTORY").Get(), 0, nullptr, removed.Ptr()));
    }
    return shown + std::to_string(removed.Type()) + ":" +
           std::to_string(removed.Type() == VT_DATE ? removed.Get().date : 0.0);
  }

  HANDLE alice_ = nullptr;
  std::u16string ownSid_;
};

TEST_F(SectionPurgeAccess, OnlyAPrivilegedSectionOrAnAccountHoldingEveryRightDestroys) {
  const struct Case {
    const char* who;
    bool roleBased;
    const char16_t* aliceRights;
    bool privileged;
    HRESULT expected;
  } cases[] = {
      {"alice reading and writing", false, u"0x6000", false, E_ACCESSDENIED},
      {"alice reading only", false, u"0x2000", false, E_ACCESSDENIED},
      {"alice holding every right", false, u"GA", false, S_OK},
      {"alice in a privileged section", false, u"0x6000", true, S_OK},
      // The roles decide what an account may do there, and no role names destroying: only privilege does.
      {"alice holding every right, role-based", true, u"GA", false, E_ACCESSDENIED},
      {"alice in a privileged section, role-based", true, u"0x6000", true, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    const GUID id = MakeObject(c.aliceRights, c.roleBased);
    const std::string before = Snapshot(id);
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSSecurityContext6> identity;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSSecurityContext6, Out(identity)));
    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, Out(internal)));
    CKSError error;
    BSTR key = nullptr;
    ASSERT_EQ(S_OK, KsBuildPrivilegedAccessKey(error, internal.Get(), &key));
    EXPECT_EQ(S_OK, identity->SetIdentityFromToken(alice_, key)) << Why();
    if (c.privileged) {
      EXPECT_EQ(S_OK, identity->TestIdentityFromProcessToken(nullptr, GetCurrentProcessId(), key)) << Why();
    }
    KsFreePrivilegedAccessKey(key);
    EXPECT_EQ(c.expected, section->RemoveHistory(0, 0)) << Why();
    EXPECT_EQ(c.expected, internal->PurgeObject(id)) << Why();
    // A refusal leaves the transaction usable: it commits what is left (nothing).
    EXPECT_EQ(S_OK, section->Commit());
    identity.Reset();
    internal.Reset();
    section.Reset();
    const std::string after = Snapshot(id);
    if (FAILED(c.expected)) {
      EXPECT_EQ(before, after);
    } else {
      EXPECT_EQ("gone;", after.substr(0, 5));
      EXPECT_NE(before.substr(5), after.substr(5));  // the removal date was written
    }
  }
}

}  // namespace
