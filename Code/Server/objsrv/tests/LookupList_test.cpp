// Lookup lists over the real section and engine: a list object handed out as its typed wrapper, its values
// added from texts and other types, refused twice, listed and removed; the meta store's lists with their
// privileges.
#include "SectionTestSupport.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr LONG kLookupListKind = 11;

class LookupListTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << WideToUtf8(KsTestThreadErrorText());
    // A list object of the bootstrap class, handed out by its typed wrapper.
    ComPtr<IKSExtendedMetaStore> bootstrap;
    ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSExtendedMetaStore, reinterpret_cast<void**>(&bootstrap)));
    GUID classId{};
    ASSERT_EQ(S_OK, bootstrap->GetBootstrapClassID(kLookupListKind, &classId));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &object_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, object_->PutInternalName(BStr(u"Colors")));
    ComPtr<IDispatch> typed;
    ASSERT_EQ(S_OK, object_->GetTypedObject(&typed)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, typed->QueryInterface(IID_IKSLookupList, reinterpret_cast<void**>(&list_)));
  }

  std::vector<std::u16string> Values() {
    VariantValue values;
    EXPECT_EQ(S_OK, list_->get_Values(values.Ptr())) << WideToUtf8(KsTestThreadErrorText());
    std::vector<std::u16string> texts;
    if (values.Type() != (VT_ARRAY | VT_BSTR)) return texts;
    LONG upper = -1;
    SafeArrayGetUBound(values.Get().parray, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
      BSTR text = nullptr;
      SafeArrayGetElement(values.Get().parray, &i, &text);
      texts.emplace_back(text ? text : u"");
      SysFreeString(text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  static ComPtr<IKSObject> PersistentOfList(IUnknown* list) {
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, list->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    if (persist) { EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound)); }
    ComPtr<IKSObject> object;
    if (bound) bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
    return object;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSObject> object_;
  ComPtr<IKSLookupList> list_;
};

TEST_F(LookupListTest, ValuesAreStoredAsTextOnce) {
  VARIANT boolean;
  VariantInit(&boolean);
  boolean.vt = VT_BOOL;
  boolean.boolVal = VARIANT_TRUE;
  VariantValue booleanText;
  ASSERT_EQ(S_OK, VariantChangeType(booleanText.Ptr(), &boolean, 0, VT_BSTR));
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = object_.Get();
  const VariantValue five(LONG{5}), red(u"Red"), fiveText(u"5");
  struct Case {
    const char* what;
    VARIANT value;
    HRESULT expected;
  } cases[] = {
      {"a number", five.Get(), S_OK},
      {"a boolean", boolean, S_OK},
      {"a text", red.Get(), S_OK},
      {"the text again", red.Get(), KSOM_E_LOOKUPVALUEALREADYEXISTS},
      {"the number as text", fiveText.Get(), KSOM_E_LOOKUPVALUEALREADYEXISTS},
      {"nothing", VARIANT{}, E_INVALIDARG},
      {"an object", unknown, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, list_->AddValue(c.value)) << WideToUtf8(KsTestThreadErrorText());
  }
  std::vector<std::u16string> expected = {u"5", std::u16string(booleanText.Get().bstrVal), u"Red"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Values());
  BStr name, id;
  EXPECT_EQ(S_OK, list_->get_Name(&name));
  EXPECT_EQ(u"Colors", name.View());
  EXPECT_EQ(S_OK, list_->get_ID(&id));
  EXPECT_EQ(38u, id.View().size());
  EXPECT_EQ(KSOM_E_LOOKUPVALUENOTFOUND, list_->RemoveValue(VariantValue(u"Blue").Get()));
}

TEST_F(LookupListTest, ARemovedValueIsGoneFromTheList) {
  ComPtr<IKSSectionEventSinkHost> events;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&events)));
  if (events->BeforeDeleteRelationByID(nullptr, GUID{}, GUID{}) == E_NOTIMPL) {
    GTEST_SKIP() << "the section passes no relation events yet";
  }
  ASSERT_EQ(S_OK, list_->AddValue(VariantValue(u"Red").Get()));
  ASSERT_EQ(S_OK, list_->AddValue(VariantValue(u"Green").Get()));
  EXPECT_EQ(S_OK, list_->RemoveValue(VariantValue(u"Red").Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(KSOM_E_LOOKUPVALUENOTFOUND, list_->RemoveValue(VariantValue(u"Red").Get()));
  EXPECT_EQ(std::vector<std::u16string>{u"Green"}, Values());
}

// Passing the value set links the values of every context below the list once: the list's values stay as they
// were (no second link per value), and a value removed in this context does not come back.
TEST_F(LookupListTest, PassingTheValueSetKeepsTheValuesOnce) {
  ASSERT_EQ(S_OK, list_->AddValue(VariantValue(u"Red").Get()));
  ASSERT_EQ(S_OK, list_->AddValue(VariantValue(u"Green").Get()));
  ASSERT_EQ(S_OK, list_->AddValue(VariantValue(u"Blue").Get()));
  ASSERT_EQ(S_OK, list_->RemoveValue(VariantValue(u"Blue").Get())) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(S_OK, list_->PassValueSet()) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(S_OK, list_->PassValueSet()) << WideToUtf8(KsTestThreadErrorText());
  const std::vector<std::u16string> expected = {u"Green", u"Red"};
  EXPECT_EQ(expected, Values());
  EXPECT_EQ(KSOM_E_LOOKUPVALUEALREADYEXISTS, list_->AddValue(VariantValue(u"Red").Get()));
  EXPECT_EQ(KSOM_E_LOOKUPVALUENOTFOUND, list_->RemoveValue(VariantValue(u"Blue").Get()));
}

TEST_F(LookupListTest, TheMetaStoreMakesListsWithTheirPrivileges) {
  ComPtr<IKSRoleBasedSecurityDefinition> security;
  ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&security)));
  ComPtr<IKSMetaStore2> store;
  ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
  ComPtr<IDispatch> made, again, unnamed;
  ASSERT_EQ(S_OK, store->AddLookupList(BStr(u"Sizes"), &made)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(KSOM_E_LOOKUPLISTALREADYEXISTS, store->AddLookupList(BStr(u"Sizes"), &again));
  ASSERT_EQ(S_OK, store->AddLookupList(nullptr, &unnamed)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSPrivilege> privilege;
  EXPECT_EQ(S_OK, security->GetPrivilege(BStr(u"PRIVILEGE_LOOKUPEDIT_Sizes"), &privilege));
  EXPECT_EQ(S_OK, security->GetPrivilege(BStr(u"PRIVILEGE_LOOKUPCANENTERUNLISTED_Sizes"), &privilege));
  ComPtr<IKSLookupList> sizes;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSLookupList, reinterpret_cast<void**>(&sizes)));
  ASSERT_EQ(S_OK, sizes->put_Name(BStr(u"Widths"))) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(S_OK, security->GetPrivilege(BStr(u"PRIVILEGE_LOOKUPEDIT_Widths"), &privilege));
  EXPECT_EQ(S_OK, security->GetPrivilege(BStr(u"PRIVILEGE_LOOKUPCANENTERUNLISTED_Widths"), &privilege));
}

// Before a list leaves the meta store's lookup-list view, the meta store takes the list's two privileges out,
// guarded as removals from the privileges view; when either privilege may not go, both stay (a refusal after the
// first privilege went revokes the transaction) and the removal is refused.
TEST_F(LookupListTest, RemovingAListTakesItsPrivilegesOrNothing) {
  constexpr LONG kLookupListsView = 4;
  struct Case {
    const char* what;
    const char16_t* protectedPrivilege;  // null: nothing refuses
    HRESULT removal;
    VARIANT_BOOL allowed;
    HRESULT commit;
  } cases[] = {
      {"an ordinary list", nullptr, S_OK, VARIANT_TRUE, S_OK},
      {"its edit privilege is protected", u"PRIVILEGE_LOOKUPEDIT_Sizes", E_ACCESSDENIED, VARIANT_FALSE, S_OK},
      {"its second privilege is protected", u"PRIVILEGE_LOOKUPCANENTERUNLISTED_Sizes", E_ACCESSDENIED,
       VARIANT_FALSE, KSOM_E_REVOKED},
  };
  const char16_t* const privilegeNames[] = {u"PRIVILEGE_LOOKUPEDIT_Sizes", u"PRIVILEGE_LOOKUPCANENTERUNLISTED_Sizes"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string listName = u"Sizes";
    // Each case works on a list of its own, committed before the removal is asked for.
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
      ComPtr<IKSMetaStore2> store;
      ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
      ComPtr<IKSRoleBasedSecurityDefinition> security;
      ASSERT_EQ(S_OK,
                metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&security)));
      ComPtr<IDispatch> made;
      ASSERT_EQ(S_OK, store->AddLookupList(BStr(listName.c_str()), &made)) << WideToUtf8(KsTestThreadErrorText());
      if (c.protectedPrivilege) {
        ComPtr<IKSPrivilege> privilege;
        ASSERT_EQ(S_OK, security->GetPrivilege(BStr(c.protectedPrivilege), &privilege));
        ComPtr<IKSPrivilege2> protection;
        ASSERT_EQ(S_OK, privilege->QueryInterface(IID_IKSPrivilege2, reinterpret_cast<void**>(&protection)));
        ASSERT_EQ(S_OK, protection->put_ProtectionMode(1)) << WideToUtf8(KsTestThreadErrorText());
      }
      ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
    }
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
      ComPtr<IKSMetaStore2> store;
      ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
      ComPtr<IDispatch> list;
      ASSERT_EQ(S_OK, store->GetLookupList(BStr(listName.c_str()), &list)) << WideToUtf8(KsTestThreadErrorText());
      ComPtr<IKSEventSinkHost> host;
      ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&host)));
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = list.Get();
      VARIANT_BOOL allowed = 7;
      EXPECT_EQ(c.removal, host->BeforeRemove(kLookupListsView, &item, &allowed))
          << WideToUtf8(KsTestThreadErrorText());
      EXPECT_EQ(c.allowed, allowed);
      EXPECT_EQ(c.commit, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
    }
    // What a new section sees.
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSRoleBasedSecurityDefinition> security;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&security)));
    const bool kept = FAILED(c.removal);
    for (const char16_t* name : privilegeNames) {
      SCOPED_TRACE(WideToUtf8(name));
      ComPtr<IKSPrivilege> privilege;
      EXPECT_EQ(kept, SUCCEEDED(security->GetPrivilege(BStr(name), &privilege)));
      if (kept && privilege) {
        // The next case makes a list of the same name: this one's privileges go (unprotected) with its name.
        ComPtr<IKSPrivilege2> protection;
        ASSERT_EQ(S_OK, privilege->QueryInterface(IID_IKSPrivilege2, reinterpret_cast<void**>(&protection)));
        ASSERT_EQ(S_OK, protection->put_ProtectionMode(0));
      }
    }
    ComPtr<IKSMetaStore2> store;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&store)));
    ComPtr<IDispatch> list;
    ASSERT_EQ(S_OK, store->GetLookupList(BStr(listName.c_str()), &list)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSLookupList> renamed;
    ASSERT_EQ(S_OK, list->QueryInterface(IID_IKSLookupList, reinterpret_cast<void**>(&renamed)));
    const std::u16string retired = u"Retired" + std::u16string(1, static_cast<char16_t>(u'0' + (&c - cases)));
    if (kept) {
      ASSERT_EQ(S_OK, renamed->put_Name(BStr(retired.c_str()))) << WideToUtf8(KsTestThreadErrorText());
    } else {
      // The privileges went; the list's own row is the view's to remove. Its name is freed for the next case.
      ASSERT_EQ(S_OK, PersistentOfList(list.Get())->PutInternalName(BStr(retired.c_str())));
    }
    ASSERT_EQ(S_OK, section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
}

}  // namespace
