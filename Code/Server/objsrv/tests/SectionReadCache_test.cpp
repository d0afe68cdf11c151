// What a section keeps of its reads between the objects it makes, through real sections on the real engine: the
// class's creation right and the current context's secondary descriptor are read again after every change that
// may alter them. The rows are changed behind the section's back (straight through the engine's item, as another
// section's commit would change them) and then one cause of a new read follows; the next creation must see the new
// rows. A change made through the section's own security part, or through a section joined to its transaction, is
// seen at once.
#include "AccountsTestSupport.h"
#include "CKSSecurity.h"
#include "DescriptorTestSupport.h"
#include "KsModelIds.h"
#include "SectionTestSupport.h"

#include <Base/LocalMemory.h>
#include <Com/VariantValue.h>
#include <Security/SecurityDescriptor.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <TestSupport/ComOut.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A key the class object may keep besides that of its creation descriptor.
constexpr GUID kOtherKey = {0x6A41C2E7, 0x1D3B, 0x4C55, {0x8E, 0x02, 0x7B, 0x19, 0xF4, 0x60, 0x2D, 0x93}};
constexpr LONG kView = 0x2000;
constexpr LONG kCreate = 0x8000;

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

// Everyone may view and edit objects of the class, but not make them; or also make them.
const char16_t* const kNoCreate = u"O:SYG:SYD:(A;;0x6000;;;WD)";
const char16_t* const kMayCreate = u"O:SYG:SYD:(A;;0xE000;;;WD)";
// Everyone may only view what is reached through the context.
const char16_t* const kViewOnly = u"O:SYG:SYD:(A;;0x2000;;;WD)";

// alice (no manager: the descriptors apply to her) works in the section; the class is made and the vault's
// role-based switch turned off before, by the test's own account.
class SectionReadCache : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(root_.path()));
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&accountsFactory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, accountsFactory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &accountsCookie_));
    ASSERT_NO_FATAL_FAILURE(MakeClass());
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return OpenSection(section_); })) << Why();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, Out(extended_)));
    ASSERT_EQ(S_OK, section_->OpenObject(classId_, &classObject_)) << Why();
    ASSERT_EQ(S_OK, section_->get_Context(&context_)) << Why();
    BStr contextText;
    ASSERT_EQ(S_OK, context_->get_ID(&contextText)) << Why();
    ASSERT_EQ(S_OK, section_->IdFromString(contextText.Get(), &contextId_));
  }
  void TearDown() override {
    context_.Reset();
    classObject_.Reset();
    extended_.Reset();
    section_.Reset();
    if (accountsFactory_) {
      CoRevokeClassObject(accountsCookie_);
      accountsFactory_->Release();
    }
    SectionTest::TearDown();
  }

  void MakeClass() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, Out(switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(roleBased_)) << Why();
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Report"), &cls)) << Why();
    ComPtr<IPersistKSObject> persist;
    ASSERT_EQ(S_OK, cls->QueryInterface(IID_IPersistKSObject, Out(persist)));
    ComPtr<IUnknown> persistent;
    ASSERT_EQ(S_OK, persist->GetPersistentObject(&persistent));
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, persistent->QueryInterface(IID_IKSObject, Out(object)));
    ASSERT_EQ(S_OK, object->GetID(&classId_));
    // The test's account made the class and owns it: it lets every account change the class's descriptors.
    ComPtr<IKSObjectSecurity> security;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSObjectSecurity, Out(security)));
    ASSERT_EQ(S_OK, security->PutObjectDescriptor(KsTestDescriptor(u"O:SYG:SYD:(A;;GA;;;WD)").Ptr())) << Why();
    ASSERT_EQ(S_OK, section->Commit()) << Why();
  }

  HRESULT Create(ComPtr<IKSObject>& object) { return extended_->CreateObjectEx(classId_, 0, &object); }

  // The creator holds every right on what it made; evaluated again, an object's rights are its descriptor's
  // narrowed by the context's secondary descriptor as read when the object was bound.
  LONG AccessMaskOf(IKSObject* object) {
    ComPtr<IKSExtendedObject> extended;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(extended)));
    if (extended) {
      EXPECT_EQ(S_OK, extended->EvaluateAccess()) << Why();
    }
    ComPtr<IKSObjectSecurity> security;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObjectSecurity, Out(security)));
    LONG mask = 0;
    if (security) {
      EXPECT_EQ(S_OK, security->GetObjectAccessMask(&mask)) << Why();
    }
    return mask;
  }

  // Writes a custom descriptor on the item id straight through the engine, past the security part.
  void WriteBehindTheSection(REFGUID id, REFGUID key, const char16_t* sddl) {
    ComPtr<IKSCompoundItemService> service;
    ASSERT_EQ(S_OK, extended_->get_CompoundItemService(&service)) << Why();
    ComPtr<IKSItem> item;
    ASSERT_EQ(S_OK, service->OpenItem(id, &item));
    BStr name;
    ASSERT_EQ(S_OK, CKSSecurity::GetSecurityPropertyName(KS_SECURITY_CUSTOM, key, &name));
    LONG needed = 0;
    ASSERT_EQ(S_OK, item->NeedsOwnTransaction(&needed));
    if (needed) {
      ASSERT_EQ(S_OK, item->OpenForChange());
    }
    EXPECT_EQ(S_OK, item->SetAttribute(name.Get(), 0, 0, nullptr, KsTestDescriptor(sddl).Get()));
    if (needed) item->CloseForChange();
  }

  // The context's secondary descriptor written through the section narrows the next object made at once, and
  // taken away gives the next one its full rights back.
  void TheContextsSecondaryDescriptorNarrowsTheNextObject() {
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, Create(object)) << Why();
    const LONG full = AccessMaskOf(object.Get());
    ASSERT_NE(kView, full);

    ASSERT_EQ(S_OK, context_->put_Security(KsTestDescriptor(kViewOnly).Get())) << Why();
    ASSERT_EQ(S_OK, Create(object)) << Why();
    EXPECT_EQ(kView, AccessMaskOf(object.Get()));

    VariantValue none;
    none.Ptr()->vt = VT_NULL;
    ASSERT_EQ(S_OK, context_->put_Security(none.Get())) << Why();
    ASSERT_EQ(S_OK, Create(object)) << Why();
    EXPECT_EQ(full, AccessMaskOf(object.Get()));
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSExtendedSection> extended_;
  ComPtr<IKSObject> classObject_;
  GUID classId_{};
  ComPtr<IKSContext> context_;
  GUID contextId_{};
  IUnknown* accountsFactory_ = nullptr;
  DWORD accountsCookie_ = 0;
  VARIANT_BOOL roleBased_ = VARIANT_FALSE;  // the vault's switch as the class is made
};

// The same vault under role-based security, in which alice holds no role anywhere (no class has an enclosure).
class SectionReadCacheRoleBased : public SectionReadCache {
 protected:
  SectionReadCacheRoleBased() { roleBased_ = VARIANT_TRUE; }
};

TEST_F(SectionReadCache, EachCauseMakesTheNextCreationReadTheClassAndContextAgain) {
  // The section's own ways into its security part and transaction.
  ComPtr<IKSPrivilegedAccessKeys> keys;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSPrivilegedAccessKeys, Out(keys)));
  BStr key;
  ASSERT_EQ(S_OK, keys->IssueKey(&key)) << Why();
  ComPtr<IKSSecurityContext6> identity;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSSecurityContext6, Out(identity)));
  ComPtr<IKSObjectSecurity> classSecurity;
  ASSERT_EQ(S_OK, classObject_->QueryInterface(IID_IKSObjectSecurity, Out(classSecurity)));

  const struct Case {
    const char* cause;
    std::function<HRESULT()> run;
  } cases[] = {
      {"another descriptor written on the class through the section",
       [&] { return classSecurity->PutSecurityDescriptor(kOtherKey, KsTestDescriptor(kMayCreate).Ptr()); }},
      {"the identity established again",
       [&] {
         HANDLE own = nullptr;
         HRESULT hr = identity->DuplicateTokenToProcess(GetCurrentProcessId(), &own);
         if (SUCCEEDED(hr)) hr = identity->SetIdentityFromToken(own, key.Get());
         if (own) CloseHandle(own);
         return hr;
       }},
      {"privileged mode entered and left",
       [&] {
         HRESULT hr = identity->TestIdentityFromProcessToken(nullptr, GetCurrentProcessId(), key.Get());
         return SUCCEEDED(hr) ? keys->LeavePrivilegedMode(key.Get()) : hr;
       }},
      {"commit", [&] { return section_->Commit(); }},
      {"the object cache flushed", [&] { return section_->FlushObjectCache(); }},
      // Last: the transaction stays revoked.
      {"abort", [&] { return section_->Abort(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, Create(object)) << Why();
    const LONG full = AccessMaskOf(object.Get());
    ASSERT_NE(kView, full);

    // Taken away behind the section: the kept answers stand until a cause.
    ASSERT_NO_FATAL_FAILURE(WriteBehindTheSection(classId_, kKsClassSecurityKey, kNoCreate));
    ASSERT_NO_FATAL_FAILURE(WriteBehindTheSection(contextId_, kKsSecondaryDescriptorKey, kViewOnly));
    ASSERT_EQ(S_OK, Create(object)) << Why();
    EXPECT_EQ(full, AccessMaskOf(object.Get()));

    ASSERT_EQ(S_OK, c.run()) << Why();
    EXPECT_EQ(E_ACCESSDENIED, Create(object));

    // Given back the creation right: allowed after the cause, narrowed by the context to viewing.
    ASSERT_NO_FATAL_FAILURE(WriteBehindTheSection(classId_, kKsClassSecurityKey, kMayCreate));
    EXPECT_EQ(E_ACCESSDENIED, Create(object));
    ASSERT_EQ(S_OK, c.run()) << Why();
    ASSERT_EQ(S_OK, Create(object)) << Why();
    EXPECT_EQ(kView, AccessMaskOf(object.Get()));

    // Back to the start for the next cause.
    ASSERT_NO_FATAL_FAILURE(WriteBehindTheSection(contextId_, kKsSecondaryDescriptorKey, u"O:SYG:SYD:(A;;0x5E000;;;WD)"));
    ASSERT_EQ(S_OK, c.run()) << Why();
  }
}

TEST_F(SectionReadCache, PrivilegedModeCreatesDespiteTheClassAndItsEndRefusesAgain) {
  ComPtr<IKSPrivilegedAccessKeys> keys;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSPrivilegedAccessKeys, Out(keys)));
  BStr key;
  ASSERT_EQ(S_OK, keys->IssueKey(&key)) << Why();
  ComPtr<IKSSecurityContext6> identity;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSSecurityContext6, Out(identity)));
  ComPtr<IKSObjectSecurity> classSecurity;
  ASSERT_EQ(S_OK, classObject_->QueryInterface(IID_IKSObjectSecurity, Out(classSecurity)));
  ASSERT_EQ(S_OK, classSecurity->PutSecurityDescriptor(kKsClassSecurityKey, KsTestDescriptor(kNoCreate).Ptr())) << Why();
  ComPtr<IKSObject> object;
  EXPECT_EQ(E_ACCESSDENIED, Create(object));

  ASSERT_EQ(S_OK, identity->TestIdentityFromProcessToken(nullptr, GetCurrentProcessId(), key.Get())) << Why();
  EXPECT_EQ(S_OK, Create(object)) << Why();
  ASSERT_EQ(S_OK, keys->LeavePrivilegedMode(key.Get())) << Why();
  EXPECT_EQ(E_ACCESSDENIED, Create(object));
}

TEST_F(SectionReadCache, TheContextsSecondaryDescriptorWrittenThroughTheSectionNarrowsTheNextObjectAtOnce) {
  ASSERT_NO_FATAL_FAILURE(TheContextsSecondaryDescriptorNarrowsTheNextObject());
}

// Role-based security waives nothing for a caller that holds no role: the context's secondary descriptor narrows
// its rights as outside role-based mode.
TEST_F(SectionReadCacheRoleBased, TheContextsSecondaryDescriptorNarrowsACallerWithoutARole) {
  ASSERT_NO_FATAL_FAILURE(TheContextsSecondaryDescriptorNarrowsTheNextObject());
}

TEST_F(SectionReadCache, TheCreationRightWrittenThroughASectionOfTheSameTransactionIsSeenAtOnce) {
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, Create(object)) << Why();
  // A section joined to this one's transaction changes the class's creation descriptor through its own part.
  ComPtr<IKSSection> joined;
  ASSERT_EQ(S_OK, section_->CloneSectionInTransaction(context_.Get(), &joined)) << Why();
  ComPtr<IKSObject> classThere;
  ASSERT_EQ(S_OK, joined->OpenObject(classId_, &classThere)) << Why();
  ComPtr<IKSObjectSecurity> security;
  ASSERT_EQ(S_OK, classThere->QueryInterface(IID_IKSObjectSecurity, Out(security)));
  ASSERT_EQ(S_OK, security->PutSecurityDescriptor(kKsClassSecurityKey, KsTestDescriptor(kNoCreate).Ptr())) << Why();
  EXPECT_EQ(E_ACCESSDENIED, Create(object));
  ASSERT_EQ(S_OK, security->PutSecurityDescriptor(kKsClassSecurityKey, KsTestDescriptor(kMayCreate).Ptr())) << Why();
  EXPECT_EQ(S_OK, Create(object)) << Why();
}

}  // namespace
