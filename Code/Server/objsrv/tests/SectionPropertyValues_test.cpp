// Many property values of an object read and written in one call through the real section: values written
// together come back together in the collection's order, converted to each property's type; a refused property
// leaves the others written and is reported; malformed arguments write nothing.
#include "CKSSectionEventSink.h"
#include "CKSSectionEvents.h"
#include "QueryTestObjects.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomObject.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <TestSupport/ComOut.h>

#include <string>
#include <vector>

namespace {

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

// Refuses every write of one attribute.
class RefusingSink final : public CKSSectionEventSink {
 public:
  explicit RefusingSink(std::u16string refused) : refused_(std::move(refused)) {}
  HRESULT BeforeSetAttribute(IKSObject*, LONG, LPCOLESTR name, VARIANT*) override {
    if (refused_ != name) return S_OK;
    return Error().Raise(KSOM_E_OBJECTEXISTS, 0, u"refused by the test");
  }

 private:
  std::u16string refused_;
};

VariantValue Array(const std::vector<VariantValue>& items) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
    SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&items[i].Get()));
  }
  VariantValue value;
  value.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  value.Ptr()->parray = array;
  return value;
}

std::vector<VariantValue> Elements(const VARIANT& array) {
  std::vector<VariantValue> elements;
  if (array.vt != (VT_ARRAY | VT_VARIANT)) return elements;
  for (ULONG i = 0; i < array.parray->rgsabound[0].cElements; ++i) {
    elements.emplace_back(static_cast<VARIANT*>(array.parray->pvData)[i]);
  }
  return elements;
}

VARIANT DispatchOf(IDispatch* object) {
  VARIANT value;
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  return value;
}

class SectionPropertyValues : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ASSERT_EQ(S_OK, OpenSection(section_)) << Why();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal_)));
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, internal_->CreateObjectEx(kItemClass, 0, &object)) << Why();
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, Out(object_)));
  }
  void TearDown() override {
    object_.Reset();
    internal_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }
  VariantValue Read(const char16_t* name) {
    VariantValue value;
    EXPECT_EQ(S_OK, object_->GetAttribute(BStr(name).Get(), value.Ptr())) << Why();
    return value;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSInternalSection> internal_;
  ComPtr<IKSExtendedObject> object_;
};

TEST_F(SectionPropertyValues, ValuesWrittenTogetherComeBackInCollectionOrderAsText) {
  ValueList names({VariantValue(u"Colour"), VariantValue(u"Size")});
  VariantValue status(LONG{7});
  ASSERT_EQ(S_OK, section_->SavePropertyValues(object_.Get(), DispatchOf(&names),
                                               Array({VariantValue(u"red"), VariantValue(LONG{5})}).Get(),
                                               status.Ptr()))
      << Why();
  EXPECT_EQ(VT_EMPTY, status.Type());
  EXPECT_EQ(VT_BSTR, Read(u"Size").Type());  // the number was converted to the property's text type

  // Read back in another order, the unwritten one last.
  ValueList reordered({VariantValue(u"Size"), VariantValue(u"Colour"), VariantValue(u"Shape")});
  LONG result = 0;
  VariantValue values;
  ASSERT_EQ(S_OK, section_->LoadPropertyValues(object_.Get(), DispatchOf(&reordered), &result, values.Ptr()))
      << Why();
  EXPECT_EQ(-1, result);
  const std::vector<VariantValue> read = Elements(values.Get());
  ASSERT_EQ(3u, read.size());
  EXPECT_EQ(u"5", std::u16string(read[0].Get().bstrVal ? read[0].Get().bstrVal : u"<none>"));
  EXPECT_EQ(u"red", std::u16string(read[1].Get().bstrVal ? read[1].Get().bstrVal : u"<none>"));
  EXPECT_NE(VT_BSTR, read[2].Type());
}

TEST_F(SectionPropertyValues, ARefusedPropertyLeavesTheOthersWrittenAndIsReported) {
  ComPtr<RefusingSink> sink;
  sink.Attach(new RefusingSink(u"Size"));
  DWORD cookie = 0;
  CKSError error;
  ASSERT_EQ(S_OK, CKSSectionEvents::Advise(error, section_.Get(), static_cast<IKSSectionEventSinkHost*>(sink.Get()),
                                           &cookie));
  ValueList names({VariantValue(u"Colour"), VariantValue(u"Size"), VariantValue(u"Shape")});
  const VariantValue values = Array({VariantValue(u"red"), VariantValue(u"big"), VariantValue(u"round")});

  VariantValue status;
  ASSERT_EQ(S_FALSE, section_->SavePropertyValues(object_.Get(), DispatchOf(&names), values.Get(), status.Ptr()));
  const std::vector<VariantValue> codes = Elements(status.Get());
  ASSERT_EQ(3u, codes.size());
  for (const VariantValue& code : codes) EXPECT_EQ(VT_ERROR, code.Type());
  EXPECT_EQ(S_OK, codes[0].Get().scode);
  EXPECT_EQ(KSOM_E_CANNOTSETATTRIBUTE, codes[1].Get().scode);
  EXPECT_EQ(S_OK, codes[2].Get().scode);
  EXPECT_EQ(VT_BSTR, Read(u"Colour").Type());
  EXPECT_EQ(VT_BSTR, Read(u"Shape").Type());
  EXPECT_NE(VT_BSTR, Read(u"Size").Type());

  // Without a status array (absent, or the missing-parameter marker) the refusal is the call's failure.
  VARIANT missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  for (VARIANT* noStatus : {static_cast<VARIANT*>(nullptr), &missing}) {
    EXPECT_EQ(KSOM_E_CANNOTSETATTRIBUTE,
              section_->SavePropertyValues(object_.Get(), DispatchOf(&names), values.Get(), noStatus));
    EXPECT_NE(std::string::npos, Why().find("refused by the test")) << Why();
  }
}

TEST_F(SectionPropertyValues, MalformedArgumentsWriteNothing) {
  ValueList three({VariantValue(u"Colour"), VariantValue(u"Size"), VariantValue(u"Shape")});
  ValueList fieldPath({VariantValue(u"Colour"),
                       VariantValue(u"*X5EC7104E000100020102030405060708%.!*X5EC7104E000100020102030405060709"
                                    u"%.?%Folder*.Name;")});
  const VariantValue two = Array({VariantValue(u"red"), VariantValue(u"big")});
  struct Case {
    const char* name;
    IUnknown* object;
    IDispatch* names;
    VariantValue values;
    HRESULT expected;
  } cases[] = {
      {"three properties, two values", object_.Get(), &three, two, E_INVALIDARG},
      {"values not an array", object_.Get(), &three, VariantValue(u"red"), E_INVALIDARG},
      {"no object", nullptr, &three, Array({VariantValue(u"red"), VariantValue(u"big"), VariantValue(u"x")}),
       E_INVALIDARG},
      {"a field-path path naming no property definition", object_.Get(), &fieldPath, two, E_INVALIDARG},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantValue status;
    EXPECT_EQ(c.expected, section_->SavePropertyValues(c.object, DispatchOf(c.names), c.values.Get(), status.Ptr()));
    EXPECT_NE(VT_BSTR, Read(u"Colour").Type());
  }
  LONG result = 0;
  VariantValue values;
  EXPECT_EQ(E_INVALIDARG, section_->LoadPropertyValues(nullptr, DispatchOf(&three), &result, values.Ptr()));
  EXPECT_EQ(-1, result);
  EXPECT_EQ(E_INVALIDARG, section_->LoadPropertyValues(object_.Get(), VariantValue(LONG{5}).Get(), &result,
                                                       values.Ptr()));
}

}  // namespace
