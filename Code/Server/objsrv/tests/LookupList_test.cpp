// Lookup lists over the real section and engine: a list object handed out as its typed wrapper, its values
// added from texts and other types, refused twice, listed and removed; the meta store's lists with their
// privileges.
#include "SectionTestSupport.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>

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

}  // namespace
