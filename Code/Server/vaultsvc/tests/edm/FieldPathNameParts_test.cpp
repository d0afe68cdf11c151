// Name parts of a field-path definition and the document names generated from them on a vault: the parts'
// settings, property values of the named object, the sequence counter.
#include "FieldPathTestModel.h"

#include "fieldpath/CKSFieldPathNamePart.h"
#include "edm/KsEdmCodes.h"

#include <initializer_list>
#include <utility>

namespace {

class FieldPathNamePartsTest : public FieldPathTest {
 protected:
  // A part with these settings (a null def: a sequence-number part).
  ComPtr<IKSFieldPathNamePart> AddPart(DKSPropertyDef2* def, LONG minChars, LONG maxChars, const char16_t* separator,
                                       const char16_t* fill) {
    ComPtr<IKSFieldPathNamePart> part;
    EXPECT_EQ(S_OK, definition_->AddNamePart(nullptr, &part)) << Text();
    if (!part) return part;
    if (def) {
      EXPECT_EQ(S_OK, part->put_PropertyDef(def)) << Text();
    } else {
      EXPECT_EQ(S_OK, part->put_IsSequenceNumber(VARIANT_TRUE)) << Text();
    }
    EXPECT_EQ(S_OK, part->put_MinChars(minChars)) << Text();
    EXPECT_EQ(S_OK, part->put_MaxChars(maxChars)) << Text();
    EXPECT_EQ(S_OK, part->put_Separator(BStr(separator))) << Text();
    EXPECT_EQ(S_OK, part->put_FillCharacter(BStr(fill))) << Text();
    return part;
  }
  // An object of the test class with these values of its properties.
  ComPtr<IDispatch> NewNamed(std::initializer_list<std::pair<DKSPropertyDef2*, VariantValue>> values) {
    ComPtr<IKSObject> object = NewObjectOf(objectClass_.Get());
    for (const auto& [def, value] : values) {
      VARIANT property;
      property.vt = VT_DISPATCH;
      property.pdispVal = def;
      VariantValue array;
      array.Ptr()->vt = VT_ARRAY | VT_VARIANT;
      array.Ptr()->parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
      LONG index = 0;
      SafeArrayPutElement(array.Get().parray, &index, const_cast<VARIANT*>(&value.Get()));
      EXPECT_EQ(S_OK, section_->SavePropertyValues(object.Get(), property, array.Get(), nullptr)) << Text();
    }
    ComPtr<IDispatch> typed;
    EXPECT_EQ(S_OK, object->GetTypedObject(&typed)) << Text();
    return typed;
  }
  std::u16string NameOf(IDispatch* object) {
    BStr name;
    EXPECT_EQ(S_OK, definition_->GetDocumentName(object, &name)) << Text();
    return Str(name);
  }
};

TEST_F(FieldPathNamePartsTest, NamesAreMadeFromValuesAndSequenceNumbers) {
  ComPtr<IDispatch> object = NewNamed({{title_.Get(), VariantValue(u"AB")}});
  EXPECT_EQ(u"", NameOf(object.Get()));  // no parts yet
  AddPart(title_.Get(), 4, 0, u"-", u"0");
  AddPart(nullptr, 5, 0, u"", u"0");
  ASSERT_EQ(S_OK, definition_->ResetSequence(41)) << Text();
  EXPECT_EQ(u"0AB-00042", NameOf(object.Get()));
  EXPECT_EQ(u"0AB-00043", NameOf(object.Get()));
  // An object without a value gets fill characters before the separator.
  ComPtr<IDispatch> empty = NewNamed({});
  EXPECT_EQ(u"000-00044", NameOf(empty.Get()));
}

TEST_F(FieldPathNamePartsTest, EachSequencePartTakesItsOwnNumber) {
  AddPart(nullptr, 0, 0, u"/", u"");
  AddPart(nullptr, 3, 0, u"", u"0");
  ASSERT_EQ(S_OK, definition_->ResetSequence(0)) << Text();
  ComPtr<IDispatch> object = NewNamed({});
  EXPECT_EQ(u"1/002", NameOf(object.Get()));
}

TEST_F(FieldPathNamePartsTest, NumbersAndDatesAreWrittenAsText) {
  VariantValue due;
  due.Ptr()->vt = VT_DATE;
  due.Ptr()->date = 45000.5;
  AddPart(count_.Get(), 0, 0, u"_", u"");
  AddPart(due_.Get(), 0, 9, u"", u"");
  ComPtr<IDispatch> object = NewNamed({{count_.Get(), VariantValue(LONG{1234})}, {due_.Get(), due}});
  EXPECT_EQ(u"1234_3/15/2023", NameOf(object.Get()));
}

TEST_F(FieldPathNamePartsTest, PartSettings) {
  ComPtr<IKSFieldPathNamePart> part;
  ASSERT_EQ(S_OK, definition_->AddNamePart(BStr(u"Prefix"), &part)) << Text();
  ComPtr<IKSFieldPathNamePart> twin;
  EXPECT_EQ(KSEDM_E_FIELDPATHNAMEPARTALREADYEXISTS, definition_->AddNamePart(BStr(u"Prefix"), &twin));
  ComPtr<IKSFieldPathNamePart> found;
  ASSERT_EQ(S_OK, definition_->get_NamePart(BStr(u"Prefix"), &found)) << Text();
  ASSERT_EQ(S_OK, found->put_Separator(nullptr)) << Text();
  BStr separator;
  ASSERT_EQ(S_OK, part->get_Separator(&separator)) << Text();
  EXPECT_EQ(u"", Str(separator));
  ASSERT_EQ(S_OK, part->put_PropertyDef(title_.Get())) << Text();
  ASSERT_EQ(S_OK, part->put_PropertyDef(nullptr)) << Text();
  ComPtr<DKSPropertyDef2> none;
  EXPECT_EQ(S_OK, part->get_PropertyDef(&none)) << Text();
  EXPECT_FALSE(none);
  // Any value is stored; the generator clamps.
  ASSERT_EQ(S_OK, part->put_MinChars(-3)) << Text();
  LONG minChars = 0;
  EXPECT_EQ(S_OK, part->get_MinChars(&minChars));
  EXPECT_EQ(-3, minChars);
  ComPtr<IKSFieldPathNamePart> unbound;
  ASSERT_EQ(S_OK, edm::CKSFieldPathNamePart::CreateInstanceDirect(nullptr, &unbound));
  EXPECT_EQ(KSEDM_E_FIELDPATHNAMEPARTNOTINITIALIZED, unbound->put_MinChars(1));
  EXPECT_EQ(KSEDM_E_FIELDPATHNAMEPARTNOTINITIALIZED, unbound->get_Separator(&separator));
}

}  // namespace
