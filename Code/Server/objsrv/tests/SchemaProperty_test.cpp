// Property values: conversion of what is written to the definition's type (every type code, VT_NULL, empty and
// bad input), the starting value, the read-only rules of the owner and of versioned values, and the definition
// operations that a value passes to its definition.
#include "CKSProperty.h"
#include "ObjsrvTestSupport.h"
#include "PropertyFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const GUID kContextId = {0x00000C00, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const char16_t kContextText[] = u"{00000C00-0000-0000-0000-000000000000}";
const char16_t kOtherContextText[] = u"{00000C01-0000-0000-0000-000000000000}";

FakeValue Double(double value) { FakeValue f; f.v.vt = VT_R8; f.v.dblVal = value; return f; }
FakeValue Dispatch(IDispatch* object) { FakeValue f; f.v.vt = VT_DISPATCH; f.v.pdispVal = object; object->AddRef(); return f; }
FakeValue Bytes(std::initializer_list<BYTE> bytes) {
  FakeValue f;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  BYTE* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  for (BYTE b : bytes) *data++ = b;
  SafeArrayUnaccessData(array);
  f.v.vt = VT_ARRAY | VT_UI1;
  f.v.parray = array;
  return f;
}

// The value as text, for comparison ("" when it has no text form).
std::u16string TextOf(const VARIANT& value) {
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return u"";
  std::u16string result(text.bstrVal, SysStringLen(text.bstrVal));
  VariantClear(&text);
  return result;
}

// The bytes of a VT_ARRAY | VT_UI1 value.
std::vector<BYTE> ArrayBytes(const VARIANT& value) {
  LONG upper = -1;
  SafeArrayGetUBound(value.parray, 1, &upper);
  BYTE* data = nullptr;
  SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&data));
  std::vector<BYTE> bytes(data, data + upper + 1);
  SafeArrayUnaccessData(value.parray);
  return bytes;
}

class PropertyValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    error_.SetErrorTable(KsGetModuleErrorTable());
    owner_.section = static_cast<IKSInternalSection*>(&section_);
    owner_.item = static_cast<IKSItem*>(&item_);
    section_.currentContext = &context_;
    section_.idsByText[kContextText] = kContextId;
    section_.idsByText[kOtherContextText] = FakeId(0xC1);
  }
  ComPtr<CKSProperty> Make(PropDef& def, const VARIANT* initial = nullptr, LONG effectivity = 0) {
    CKSProperty* value = nullptr;
    EXPECT_EQ(S_OK, CKSProperty::CreateInstance(error_, nullptr, owner_.AsObject(), nullptr, &def, initial,
                                                effectivity, &value));
    ComPtr<CKSProperty> held;
    held.Attach(value);
    return held;
  }
  static VARIANT_BOOL Flag(HRESULT (CKSProperty::*get)(VARIANT_BOOL*), CKSProperty* value) {
    VARIANT_BOOL flag = 2;
    EXPECT_EQ(S_OK, (value->*get)(&flag));
    return flag;
  }

  CvTempStateRoot root_;
  CKSError error_;
  FakeSection section_;
  PropContext context_;
  FakeItem item_;
  PropOwner owner_;
};

TEST_F(PropertyValueTest, WritesAreConvertedToTheDefinitionsType) {
  struct Case {
    const char* what;
    LONG type;
    FakeValue input;
    HRESULT result;
    VARTYPE stored;           // after the write (VT_NULL: unchanged from the start)
    const char16_t* text;     // the stored value as text (null: not compared)
  };
  const Case cases[] = {
      {"number to text", 1, FakeValue::Long(12), S_OK, VT_BSTR, u"12"},
      {"text to byte", 2, FakeValue::Text(u"200"), S_OK, VT_UI1, u"200"},
      {"byte overflow", 2, FakeValue::Text(u"300"), DISP_E_OVERFLOW, VT_NULL, nullptr},
      {"text to short", 3, FakeValue::Text(u"-7"), S_OK, VT_I2, u"-7"},
      {"text to long", 4, FakeValue::Text(u"12"), S_OK, VT_I4, u"12"},
      {"letters to long", 4, FakeValue::Text(u"abc"), DISP_E_TYPEMISMATCH, VT_NULL, nullptr},
      {"empty to long", 4, FakeValue::Of(VT_EMPTY), S_OK, VT_I4, u"0"},
      {"text to single", 5, FakeValue::Text(u"1.5"), S_OK, VT_R4, u"1.5"},
      {"long to double", 6, FakeValue::Long(3), S_OK, VT_R8, u"3"},
      {"long to boolean", 7, FakeValue::Long(1), S_OK, VT_BOOL, nullptr},
      {"letters to boolean", 7, FakeValue::Text(u"abc"), DISP_E_TYPEMISMATCH, VT_NULL, nullptr},
      {"double to date", 8, Double(45000.5), S_OK, VT_DATE, nullptr},
      {"long to currency", 9, FakeValue::Long(3), S_OK, VT_CY, u"3"},
      {"bytes to binary", 10, Bytes({1, 2, 3}), S_OK, VT_ARRAY | VT_UI1, nullptr},
      {"bytes to binary 11", 11, Bytes({4}), S_OK, VT_ARRAY | VT_UI1, nullptr},
      {"long to binary", 12, FakeValue::Long(5), DISP_E_TYPEMISMATCH, VT_NULL, nullptr},
      {"null to text", 1, FakeValue::Null(), S_OK, VT_NULL, nullptr},
      {"null to binary", 12, FakeValue::Null(), S_OK, VT_NULL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PropDef def(u"Prop", c.type);
    ComPtr<CKSProperty> value = Make(def);
    ASSERT_TRUE(value);
    EXPECT_EQ(c.result, value->put_Value(c.input.v));
    EXPECT_EQ(c.stored, value->Value().vt);
    if (c.text) {
      EXPECT_EQ(std::u16string(c.text), TextOf(value->Value()));
    }
    if (c.stored == (VT_ARRAY | VT_UI1)) {
      EXPECT_EQ(ArrayBytes(c.input.v), ArrayBytes(value->Value()));
    }
    EXPECT_EQ(SUCCEEDED(c.result) ? VARIANT_TRUE : VARIANT_FALSE, Flag(&CKSProperty::get_IsModified, value.Get()));
    EXPECT_EQ(c.stored == VT_NULL ? VARIANT_TRUE : VARIANT_FALSE, Flag(&CKSProperty::get_IsNull, value.Get()));
  }
}

TEST_F(PropertyValueTest, ObjectReferencesAreRefusedWithoutChangingTheValue) {
  PropDef def(u"Prop", 1);
  ComPtr<CKSProperty> value = Make(def);
  ASSERT_TRUE(value);
  ASSERT_EQ(S_OK, value->put_Value(FakeValue::Text(u"kept").v));
  PropContext object;
  FakeValue byReference;
  IUnknown* unknown = static_cast<IKSContext*>(&object);
  byReference.v.vt = VT_UNKNOWN | VT_BYREF;
  byReference.v.ppunkVal = &unknown;
  FakeValue byDispatch = Dispatch(static_cast<IKSContext*>(&object));
  // An object inside a VARIANT passed by reference would be called by the conversion (its default member).
  FakeValue inVariant;
  inVariant.v.vt = VT_VARIANT | VT_BYREF;
  inVariant.v.pvarVal = &byDispatch.v;
  for (const FakeValue* input : {&byDispatch, &byReference, &inVariant}) {
    EXPECT_EQ(E_INVALIDARG, value->put_Value(input->v));
    EXPECT_EQ(u"kept", TextOf(value->Value()));
  }
}

TEST_F(PropertyValueTest, TheStartingValueIsConvertedOrElseNull) {
  struct Case {
    const char* what;
    FakeValue initial;
    VARTYPE stored;
  };
  const Case cases[] = {
      {"convertible text", FakeValue::Text(u"12"), VT_I4},
      {"text that is no number", FakeValue::Text(u"abc"), VT_NULL},
      {"stored null", FakeValue::Null(), VT_NULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PropDef def(u"Count", 4);
    ComPtr<CKSProperty> value = Make(def, &c.initial.v);
    ASSERT_TRUE(value);
    EXPECT_EQ(c.stored, value->Value().vt);
    EXPECT_EQ(VARIANT_FALSE, Flag(&CKSProperty::get_IsModified, value.Get()));
  }
  PropDef none(u"Count", 4);
  ComPtr<CKSProperty> empty = Make(none);
  VARIANT read;
  VariantInit(&read);
  EXPECT_EQ(S_OK, empty->get_Value(&read));
  EXPECT_EQ(VT_NULL, read.vt);
}

TEST_F(PropertyValueTest, BindingRefusesAnUnknownTypeCodeAndAMissingOwner) {
  PropDef def(u"Prop", 13);
  CKSProperty* value = reinterpret_cast<CKSProperty*>(0x1);
  EXPECT_EQ(DISP_E_BADVARTYPE, CKSProperty::CreateInstance(error_, nullptr, owner_.AsObject(), nullptr, &def,
                                                           nullptr, 0, &value));
  EXPECT_EQ(nullptr, value);
  EXPECT_EQ(DISP_E_BADVARTYPE, error_.LastHResult());
  PropDef text(u"Prop", 1);
  EXPECT_EQ(E_INVALIDARG, CKSProperty::CreateInstance(error_, nullptr, nullptr, nullptr, &text, nullptr, 0, &value));
  EXPECT_EQ(1, def.refs);
  EXPECT_EQ(1, text.refs);
  EXPECT_EQ(1, owner_.refs);

  ComPtr<CKSProperty> bound = Make(text);
  EXPECT_EQ(E_UNEXPECTED, bound->Bind(owner_.AsObject(), nullptr));
}

TEST_F(PropertyValueTest, ReadOnlyFollowsTheOwnerAndVersionedValuesTheirUserContext) {
  struct Case {
    const char* what;
    LONG stateFlags;
    LONG effectivity;
    VARIANT_BOOL userMode;
    const char16_t* contextText;  // the section's current context
    const char16_t* lastContext;  // the owner's "__LAST_CONTEXT" (null: none stored)
    HRESULT result;
    VARIANT_BOOL readOnly;
  };
  const Case cases[] = {
      {"read-only object", 0x01, 0, VARIANT_FALSE, kContextText, nullptr, S_OK, VARIANT_TRUE},
      {"read-only object, versioned value", 0x11, 1, VARIANT_TRUE, kContextText, kContextText, S_OK, VARIANT_TRUE},
      {"plain value", 0, 0, VARIANT_FALSE, kContextText, nullptr, S_OK, VARIANT_FALSE},
      {"effectivity 2", 0x10, 2, VARIANT_FALSE, kContextText, nullptr, S_OK, VARIANT_FALSE},
      {"effectivity 3", 0x10, 3, VARIANT_FALSE, kContextText, nullptr, S_OK, VARIANT_FALSE},
      {"effectivity 4", 0x10, 4, VARIANT_FALSE, kContextText, nullptr, S_OK, VARIANT_FALSE},
      {"effectivity 5", 0x10, 5, VARIANT_FALSE, kContextText, nullptr, S_OK, VARIANT_FALSE},
      {"effectivity 6", 0, 6, VARIANT_FALSE, kContextText, nullptr, E_INVALIDARG, VARIANT_FALSE},
      {"negative effectivity", 0, -1, VARIANT_FALSE, kContextText, nullptr, E_INVALIDARG, VARIANT_FALSE},
      {"versioned value, object not versioned", 0, 1, VARIANT_FALSE, kContextText, nullptr, S_OK, VARIANT_FALSE},
      {"versioned value outside a user context", 0x10, 1, VARIANT_FALSE, kContextText, kContextText, S_OK,
       VARIANT_TRUE},
      {"versioned value in its own user context", 0x10, 1, VARIANT_TRUE, kContextText, kContextText, S_OK,
       VARIANT_FALSE},
      {"versioned value in another user context", 0x10, 1, VARIANT_TRUE, kOtherContextText, kContextText, S_OK,
       VARIANT_TRUE},
      {"versioned value never changed in a context", 0x10, 1, VARIANT_TRUE, kContextText, nullptr, S_OK,
       VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner_.stateFlags = c.stateFlags;
    context_.userMode = c.userMode;
    context_.idText = c.contextText;
    item_.attributes[u"__LAST_CONTEXT"] = c.lastContext ? FakeValue::Text(c.lastContext) : FakeValue::Null();
    PropDef def(u"Count", 4);
    ComPtr<CKSProperty> value = Make(def, nullptr, c.effectivity);
    ASSERT_TRUE(value);
    VARIANT_BOOL readOnly = 2;
    EXPECT_EQ(c.result, value->get_IsReadOnly(&readOnly));
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(c.readOnly, readOnly);
    }
    HRESULT written = value->put_Value(FakeValue::Long(5).v);
    if (FAILED(c.result)) {
      EXPECT_EQ(c.result, written);
    } else if (c.readOnly) {
      EXPECT_EQ(KSOM_E_PROPERTYISREADONLY, written);
      EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"Shown Count"));
      EXPECT_EQ(VT_NULL, value->Value().vt);
      EXPECT_EQ(VARIANT_FALSE, Flag(&CKSProperty::get_IsModified, value.Get()));
    } else {
      EXPECT_EQ(S_OK, written);
    }
  }
}

TEST_F(PropertyValueTest, DefinitionOperationsAreTheDefinitionsOwn) {
  PropDef def(u"Count", 4);
  ComPtr<CKSProperty> value = Make(def);
  ASSERT_TRUE(value);
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, value->get_ID(&text));
  EXPECT_EQ(u"{DEF-Count}", std::u16string(text));
  SysFreeString(text);
  EXPECT_EQ(S_OK, value->put_Type(1));
  EXPECT_EQ(1, def.type);
  EXPECT_EQ(E_NOTIMPL, value->put_Length(3));  // the definition's own answer

  // The value answers the definition's IID with its value face and the second definition IID with a
  // definition face whose operations also reach the definition.
  ComPtr<DKSPropertyDef> plain;
  ASSERT_EQ(S_OK, value->QueryInterface(IID_DKSPropertyDef, reinterpret_cast<void**>(&plain)));
  ComPtr<DKSProperty> face;
  ASSERT_EQ(S_OK, plain->QueryInterface(IID_DKSProperty, reinterpret_cast<void**>(&face)));
  EXPECT_EQ(static_cast<void*>(plain.Get()), static_cast<void*>(face.Get()));
  ComPtr<DKSPropertyDef2> second;
  ASSERT_EQ(S_OK, value->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(&second)));
  EXPECT_EQ(S_OK, second->put_PropertyLocation(0));
  EXPECT_EQ(0, def.location);
  LONG type = 0;
  EXPECT_EQ(S_OK, second->get_Type(&type));
  EXPECT_EQ(1, type);
}

}  // namespace
