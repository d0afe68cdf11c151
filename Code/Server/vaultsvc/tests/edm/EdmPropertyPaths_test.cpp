// The path texts of the vault's properties: plain names in their set, properties fed by a complex lookup list,
// the shared property location, linked properties and the link roles of a lookup list (on stand-ins of the object
// layer that hold attributes by path), and full names looked up in a real meta store.
#include "CKSError.h"
#include "EdmTestModel.h"
#include "KsModelIds.h"
#include "edm/KsPropertyPaths.h"
#include "EdmModelTest.h"
#include "SchemaFakes.h"

#include <Base/Utf.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::u16string kViaList = u"*X04750741ED4F11D0B37E000000000000%.KSComplexLookupListPropertySet.";
const std::u16string kDefinitionId = u"X0000002A000000000000000000000000";  // FakeId(42)

std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : u"<null>"; }

std::u16string IdKey(REFGUID id) {
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(id, text);
  return text;
}

class EdmPropertyPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definition_ = new FakeObject(FakeId(42));
    owner_ = new FakeObject(FakeId(60));
    list_ = new FakeObject(FakeId(61));
    definition_->attributes[u"_PROPERTY_LOCATION"] = FakeValue::Null();
    owner_->attributes[kViaList + u"_OBJECTLINKROLE"] = FakeValue::Text(u"R1");
    owner_->attributes[kViaList + u"_VALUESLINKROLE"] = FakeValue::Text(u"R2");
    model_ = new EdmTestModel();
    ASSERT_EQ(S_OK, model_->InitPersist(static_cast<IKSInternalSection*>(&section_), definition_->AsObject()));
  }
  void TearDown() override {
    model_->Release();
    EXPECT_EQ(1, owner_->refs);
    EXPECT_EQ(1, list_->refs);
    list_->Release();
    owner_->Release();
    definition_->Release();
  }
  FakeSection section_;
  FakeObject* definition_ = nullptr;
  FakeObject* owner_ = nullptr;
  FakeObject* list_ = nullptr;
  EdmTestModel* model_ = nullptr;
  CKSError error_;
};

TEST_F(EdmPropertyPathsTest, PathsOfPropertiesWithAndWithoutDefinition) {
  const std::u16string fed =
      u"*R1%.!*R2%.?%" + kDefinitionId + u"*.CommonPropertySet._DISPLAYNAME;CommonPropertySet._DISPLAYNAME";
  struct Case {
    const char* what;
    bool withDefinition;
    bool owned;
    FakeValue location;
    const char16_t* set;
    const char16_t* name;
    HRESULT expected;
    std::u16string path;
  };
  const Case cases[] = {
      {"no definition", false, false, {}, u"CommonPropertySet", u"_DISPLAYNAME", S_OK,
       u"CommonPropertySet._DISPLAYNAME"},
      {"a vault setting takes no set", false, false, {}, u"CommonPropertySet", u"__WORKFLOW_PROJECT", S_OK,
       u"__WORKFLOW_PROJECT"},
      {"a path stays as it is", false, false, {}, u"CommonPropertySet", u"*abc%.x", S_OK, u"*abc%.x"},
      {"no set", false, false, {}, nullptr, u"_X", S_OK, u"_X"},
      {"a definition without owner", true, false, FakeValue::Null(), u"CommonPropertySet", u"_DISPLAYNAME", S_OK,
       u"CommonPropertySet._DISPLAYNAME"},
      {"fed by a lookup list", true, true, FakeValue::Null(), u"CommonPropertySet", u"_DISPLAYNAME", S_OK, fed},
      {"a path of a fed definition takes no prefix", true, true, FakeValue::Null(), u"CommonPropertySet", u"*p",
       S_OK, u"*p"},
      {"at the shared location", true, false, FakeValue::Long(0), u"Set", u"_X", S_OK,
       u"Set._X;*X14DD99E3520311D10000000000000000%.Set._X"},
      {"another location", true, false, FakeValue::Long(1), u"Set", u"_X", S_OK, u"Set._X"},
      {"a location that cannot be read", true, false, {}, u"Set", u"_X", E_FAIL, u"<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    definition_->parents.clear();
    if (c.owned) definition_->parents[IdKey(kKsFieldPathParentLink)] = owner_->AsObject();
    if (c.location.v.vt == VT_EMPTY) {
      definition_->attributes.erase(u"_PROPERTY_LOCATION");  // the fake fails the read
    } else {
      definition_->attributes[u"_PROPERTY_LOCATION"] = c.location;
    }
    BSTR path = nullptr;
    IUnknown* definition = c.withDefinition ? static_cast<IDispatch*>(model_) : nullptr;
    EXPECT_EQ(c.expected, edm::KsBuildPropertyPathOf(error_, definition, nullptr, nullptr, c.set, c.name, &path));
    EXPECT_EQ(c.path, TextOf(path));
    SysFreeString(path);
  }
  // The owner's roles must be texts.
  definition_->attributes[u"_PROPERTY_LOCATION"] = FakeValue::Null();
  definition_->parents[IdKey(kKsFieldPathParentLink)] = owner_->AsObject();
  owner_->attributes[kViaList + u"_OBJECTLINKROLE"] = FakeValue::Long(3);
  BSTR path = nullptr;
  EXPECT_EQ(E_UNEXPECTED, edm::KsBuildPropertyPathOf(error_, static_cast<IDispatch*>(model_), nullptr, nullptr,
                                                     u"Set", u"_X", &path));
  EXPECT_EQ(nullptr, path);
  definition_->parents.clear();
}

TEST_F(EdmPropertyPathsTest, ADefinitionNamedByItsReferenceTextIsOpenedThroughTheSection) {
  section_.objectsByText[u"{def}"] = definition_->AsObject();
  definition_->attributes[u"_PROPERTY_LOCATION"] = FakeValue::Long(0);
  BSTR path = nullptr;
  ASSERT_EQ(S_OK, edm::KsBuildPropertyPathOf(error_, nullptr, static_cast<IKSInternalSection*>(&section_), u"{def}",
                                             u"Set", u"_X", &path));
  EXPECT_EQ(u"Set._X;*X14DD99E3520311D10000000000000000%.Set._X", TextOf(path));
  SysFreeString(path);
  EXPECT_EQ(E_INVALIDARG, edm::KsBuildPropertyPathOf(error_, nullptr, nullptr, u"{def}", u"Set", u"_X", &path));
  EXPECT_EQ(E_INVALIDARG, edm::KsBuildPropertyPathOf(error_, nullptr, nullptr, nullptr, u"Set", nullptr, &path));
  EXPECT_EQ(E_POINTER, edm::KsBuildPropertyPathOf(error_, nullptr, nullptr, nullptr, u"Set", u"_X", nullptr));
}

TEST_F(EdmPropertyPathsTest, LinkedPropertyPaths) {
  const GUID id = FakeId(42);
  struct Case {
    LONG selector;
    const GUID* id;
    std::u16string name;
    HRESULT expected;
    std::u16string path;
  };
  const Case cases[] = {
      {0, &id, u"_X", S_OK,
       u"*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%.?%" + kDefinitionId + u"*._X"},
      {1, &id, u"_X", S_OK,
       u"*XC4800880716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%.?%" + kDefinitionId + u"*._X"},
      {2, &id, u"_X", E_INVALIDARG, u"<null>"},
      {0, nullptr, u"_X", E_POINTER, u"<null>"},
      {0, &id, std::u16string(600, u'n'), E_UNEXPECTED, u"<null>"},  // longer than the 623 characters of a path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    BSTR path = nullptr;
    EXPECT_EQ(c.expected, edm::KsBuildLinkedPropertyPath(error_, c.selector, c.id, c.name.c_str(), &path));
    EXPECT_EQ(c.path, TextOf(path));
    SysFreeString(path);
  }
}

TEST_F(EdmPropertyPathsTest, LinkRolesAreReadWhereTheListIs) {
  const std::u16string plain = u"KSComplexLookupListPropertySet.";
  list_->attributes[plain + u"_OBJECTLINKROLE"] = FakeValue::Text(u"L1");
  list_->attributes[plain + u"_VALUESLINKROLE"] = FakeValue::Text(u"L2");
  definition_->parents[IdKey(kKsFieldPathDefinitionLink)] = list_->AsObject();
  struct Case {
    const char* what;
    FakeObject* object;
    BOOL isList;
    bool askList;
    const char16_t* values;
    const char16_t* objects;
  };
  const Case cases[] = {
      {"the list itself", list_, TRUE, false, u"L2", u"L1"},
      {"the list above the object, handed out", definition_, FALSE, true, u"L2", u"L1"},
      {"through the link", owner_, FALSE, false, u"R2", u"R1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IUnknown* list = nullptr;
    VariantValue values;
    VariantValue objects;
    ASSERT_EQ(S_OK, edm::KsGetLookupListLinkRoles(error_, c.object->AsObject(), c.isList, c.askList ? &list : nullptr,
                                                  values.Ptr(), objects.Ptr()));
    EXPECT_EQ(c.values, TextOf(values.Get().bstrVal));
    EXPECT_EQ(c.objects, TextOf(objects.Get().bstrVal));
    EXPECT_EQ(c.askList, list != nullptr);
    if (list) {
      EXPECT_TRUE(FakeSameObject(list, list_->AsObject()));
      list->Release();
    }
  }
  // A failed read hands out nothing.
  list_->attributes[plain + u"_OBJECTLINKROLE"] = FakeValue::Long(1);
  IUnknown* list = nullptr;
  VariantValue values;
  VariantValue objects;
  EXPECT_EQ(E_UNEXPECTED, edm::KsGetLookupListLinkRoles(error_, definition_->AsObject(), FALSE, &list, values.Ptr(),
                                                        objects.Ptr()));
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(VT_EMPTY, values.Type());
  EXPECT_EQ(VT_EMPTY, objects.Type());
  // No list above the object.
  definition_->parents.clear();
  EXPECT_EQ(KSOM_E_CANNOTGETUNIQUEPARENT,
            edm::KsGetLookupListLinkRoles(error_, definition_->AsObject(), FALSE, &list, values.Ptr(), nullptr));
}

class EdmClassPropertyDefTest : public EdmObjectModelTest {};

TEST_F(EdmClassPropertyDefTest, FullNamesAreLookedUpInTheMetaStore) {
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Plans"), &set)) << Text();
  ComPtr<DKSPropertyDef2> budget;
  ASSERT_EQ(S_OK, set->CreatePropertyDef(BStr(u"Budget"), 1, &budget)) << Text();
  CKSError error;
  struct Case {
    const char16_t* name;
    HRESULT expected;
    const char16_t* path;
  };
  const Case cases[] = {
      {u"Plans.Budget", S_OK, u"Plans.Budget"},
      {u"Plans.Budget.Extra", S_OK, u"Plans.Budget.Extra"},  // not one period: copied
      {u"Budget", S_OK, u"Budget"},
      {u"*x%.Plans.Budget", S_OK, u"*x%.Plans.Budget"},
      {u"Plans.Missing", KSOM_E_KSPROPERTYDEFNOTFOUND, u"<null>"},
      {u"Nowhere.Budget", KSOM_E_KSPROPERTYSETNOTFOUND, u"<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    BSTR path = nullptr;
    EXPECT_EQ(c.expected, edm::KsGetClassPropertyDef(error, section_.Get(), c.name, &path));
    EXPECT_EQ(c.path, TextOf(path));
    SysFreeString(path);
  }
  // A definition kept at the shared location doubles the path.
  ComPtr<IKSObject> definition = PersistentOf(budget.Get());
  ASSERT_TRUE(definition);
  ASSERT_EQ(S_OK, SetAttribute(definition.Get(), u"_PROPERTY_LOCATION", VariantValue(LONG{0}).Get())) << Text();
  BSTR path = nullptr;
  ASSERT_EQ(S_OK, edm::KsGetClassPropertyDef(error, section_.Get(), u"Plans.Budget", &path));
  EXPECT_EQ(u"Plans.Budget;*X14DD99E3520311D10000000000000000%.Plans.Budget", TextOf(path));
  SysFreeString(path);
  EXPECT_EQ(E_UNEXPECTED, edm::KsGetClassPropertyDef(error, nullptr, u"Plans.Budget", &path));
  EXPECT_EQ(E_INVALIDARG, edm::KsGetClassPropertyDef(error, section_.Get(), nullptr, &path));
}

}  // namespace
