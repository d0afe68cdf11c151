// The default values of property definitions as an object takes them: InitializeProperties writes every
// definition's "_DEFAULTVALUE" (on the definition's object) as the object's property of that set, at the
// definition's effectivity; a definition without one leaves the property as it was.
#include "ObjectModelTestSupport.h"

#include <string>
#include <vector>

namespace {

constexpr OLECHAR kDefaultValue[] = u"PropertyDefPropertySet._DEFAULTVALUE";
constexpr LONG kText = 1;
constexpr LONG kLong = 4;
constexpr LONG kUpToObjectLevel = 2;

VARIANT Long(LONG number) {
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

class PropertyDefaults : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Defaults"), &set_)) << Text();
    ASSERT_EQ(S_OK, set_->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed_)));
  }
  // A definition of the set; with a default value when one is given.
  void Define(const char16_t* name, LONG type, const VARIANT* byDefault) {
    ComPtr<DKSPropertyDef2> definition;
    ASSERT_EQ(S_OK, typed_->CreatePropertyDefOfType(BStr(name), kUpToObjectLevel, type, &definition)) << Text();
    if (byDefault) {
      ASSERT_EQ(S_OK, SetAttribute(PersistentOf(definition.Get()).Get(), kDefaultValue, *byDefault)) << Text();
    }
  }

  ComPtr<IKSPropertySet> set_;
  ComPtr<IKSPropertySet2> typed_;
};

TEST_F(PropertyDefaults, EveryDefinitionWithADefaultWritesItAndTheOthersLeaveTheirProperty) {
  const VARIANT seven = Long(7);
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"untitled");
  ASSERT_NO_FATAL_FAILURE(Define(u"Count", kLong, &seven));
  ASSERT_NO_FATAL_FAILURE(Define(u"Title", kText, &text));
  ASSERT_NO_FATAL_FAILURE(Define(u"Note", kText, nullptr));
  VariantClear(&text);

  ComPtr<IKSObject> folder = NewFolder(u"Fresh");
  ASSERT_TRUE(folder);
  ASSERT_EQ(S_OK, SetAttribute(folder.Get(), u"Defaults.Note", Long(3))) << Text();
  ASSERT_EQ(S_OK, folder->InitializeProperties(set_.Get())) << Text();

  VariantValue count = Attribute(folder.Get(), u"Defaults.Count");
  ASSERT_EQ(VT_I4, count.Type());
  EXPECT_EQ(7, count.Get().lVal);
  VariantValue title = Attribute(folder.Get(), u"Defaults.Title");
  ASSERT_EQ(VT_BSTR, title.Type());
  EXPECT_EQ(u"untitled", std::u16string(title.Get().bstrVal));
  VariantValue note = Attribute(folder.Get(), u"Defaults.Note");  // no default: left as it was
  ASSERT_EQ(VT_I4, note.Type());
  EXPECT_EQ(3, note.Get().lVal);

  EXPECT_EQ(E_INVALIDARG, folder->InitializeProperties(nullptr));
}

// The set enumerates its definitions, in their order, over a vault's own section (which is no link site itself).
TEST_F(PropertyDefaults, TheSetEnumeratesItsDefinitionsOverTheSection) {
  ASSERT_NO_FATAL_FAILURE(Define(u"First", kLong, nullptr));
  ASSERT_NO_FATAL_FAILURE(Define(u"Second", kText, nullptr));
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, set_->EnumPropertyDefs(&made)) << Text();
  ComPtr<IEnumVARIANT> definitions;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&definitions)));
  std::vector<std::u16string> names;
  VariantValue item;
  ULONG fetched = 0;
  while (definitions->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    ASSERT_EQ(VT_DISPATCH, item.Type());
    ComPtr<DKSPropertyDef2> definition;
    ASSERT_EQ(S_OK, item.Get().pdispVal->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(&definition)));
    BStr name;
    ASSERT_EQ(S_OK, definition->get_InternalName(&name));
    names.emplace_back(name.View());
  }
  EXPECT_EQ((std::vector<std::u16string>{u"First", u"Second"}), names);
}

// A write that fails ends the initialisation with its failure: here a definition whose effectivity type is
// outside 0-5.
TEST_F(PropertyDefaults, AWriteThatFailsEndsTheInitialisation) {
  const VARIANT one = Long(1);
  ComPtr<DKSPropertyDef2> definition;
  ASSERT_EQ(S_OK, typed_->CreatePropertyDefOfType(BStr(u"Size"), kUpToObjectLevel, kLong, &definition)) << Text();
  ASSERT_EQ(S_OK, definition->put_EffectivityTypes(6)) << Text();
  ASSERT_EQ(S_OK, SetAttribute(PersistentOf(definition.Get()).Get(), kDefaultValue, one)) << Text();
  ComPtr<IKSObject> folder = NewFolder(u"Fresh");
  ASSERT_TRUE(folder);
  EXPECT_EQ(KSOM_E_CANNOTSETATTRIBUTE, folder->InitializeProperties(set_.Get()));
}

}  // namespace
