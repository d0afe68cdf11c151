// The model's formatted texts (each exactly as long as its text, whatever the inserts), joined names, the arrays
// clients hand over in VARIANTs, and the objects of a query as ID texts on a real section.
#include "EdmModelTest.h"
#include "KsModelIds.h"
#include "edm/KsSafeArrays.h"
#include "edm/KsTextRules.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomObjectQuery.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

namespace {

std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : u"<null>"; }

// What the C library writes for a number format (the oracle for the floating-point conversions).
std::u16string Printed(const char* format, double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return Utf8ToWide(buffer);
}

TEST(EdmTexts, FormattedTextsAreExactlyAsLongAsTheirText) {
  ComPtr<EdmTestModel> model(new EdmTestModel());
  model->Release();  // the ComPtr holds the one reference
  const std::u16string longText(300, u'w');
  struct Case {
    const char* what;
    std::function<HRESULT(BSTR*)> format;
    std::u16string expected;
  };
  EdmTestModel* m = model.Get();
  const Case cases[] = {
      {"a text longer than any fixed room", [&](BSTR* out) { return m->FormatString(u"<%s>", out, longText.c_str()); },
       u"<" + longText + u">"},
      {"alternate form", [=](BSTR* out) { return m->FormatString(u"%#x", out, 255); }, u"0xff"},
      {"width from the arguments", [=](BSTR* out) { return m->FormatString(u"%*d|", out, 40, 7); },
       std::u16string(39, u' ') + u"7|"},
      {"left-aligned text", [=](BSTR* out) { return m->FormatString(u"%-6s|", out, u"ab"); }, u"ab    |"},
      {"precision cuts a text", [=](BSTR* out) { return m->FormatString(u"%.3s", out, u"abcdef"); }, u"abc"},
      {"64-bit number", [=](BSTR* out) { return m->FormatString(u"%I64d", out, 9000000000000000000LL); },
       u"9000000000000000000"},
      {"narrow text and characters", [=](BSTR* out) { return m->FormatString(u"%S %c%C", out, "narrow", u'x', 'y'); },
       u"narrow xy"},
      {"a huge fixed-point number", [=](BSTR* out) { return m->FormatString(u"%f", out, 1e300); },
       Printed("%f", 1e300)},
      {"exponent form", [=](BSTR* out) { return m->FormatString(u"%e", out, 12345.678); }, Printed("%e", 12345.678)},
      {"general form with width", [=](BSTR* out) { return m->FormatString(u"%40.4g", out, 0.000123456); },
       Printed("%40.4g", 0.000123456)},
      {"a percent sign", [=](BSTR* out) { return m->FormatString(u"100%%", out); }, u"100%"},
      {"a null text", [=](BSTR* out) { return m->FormatString(u"[%s]", out, static_cast<const char16_t*>(nullptr)); },
       u"[(null)]"},
      {"a format from the table",
       [=](BSTR* out) { return m->FormatStringFromId(139, out, u"Plans", u"Beta"); },
       u"A document or folder with this name already exists in 'Plans'. The conflicting name is <Beta>."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BSTR out = nullptr;
    ASSERT_EQ(S_OK, c.format(&out));
    EXPECT_EQ(c.expected, TextOf(out));
    EXPECT_EQ(std::char_traits<char16_t>::length(out), SysStringLen(out));
    SysFreeString(out);
  }
  BSTR out = nullptr;
  int written = 0;
  // Nothing is ever written through an argument.
  EXPECT_EQ(E_INVALIDARG, model->FormatString(u"abc%n", &out, &written));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0, written);
  EXPECT_EQ(E_UNEXPECTED, model->FormatStringFromId(99999, &out));
  EXPECT_EQ(E_POINTER, model->FormatStringFromId(139, nullptr));
}

SAFEARRAY* MakeArray(UINT dims, SAFEARRAYBOUND* bounds) { return SafeArrayCreate(VT_VARIANT, dims, bounds); }

TEST(EdmTexts, ArraysOfVariants) {
  SAFEARRAYBOUND vector[1] = {{3, 1}};       // 3 elements from 1
  SAFEARRAYBOUND matrix[2] = {{2, 0}, {5, 2}};  // 2 x 5
  SAFEARRAY* one = MakeArray(1, vector);
  SAFEARRAY* two = MakeArray(2, matrix);
  ASSERT_TRUE(one && two);
  VARIANT byValue;
  byValue.vt = VT_ARRAY | VT_VARIANT;
  byValue.parray = one;
  VARIANT byReference;
  byReference.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
  byReference.pparray = &two;
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 3;
  struct Case {
    const char* what;
    const VARIANT* value;
    HRESULT expected;
    SAFEARRAY* array;
    LONG count;
    UINT dimensions;
  };
  const Case cases[] = {
      {"a vector", &byValue, S_OK, one, 3, 1},
      {"the last dimension of a matrix, by reference", &byReference, S_OK, two, 5, 2},
      {"no array", &number, E_INVALIDARG, nullptr, 0, 0},
      {"no value", nullptr, E_INVALIDARG, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(1);
    LONG count = -1;
    UINT dimensions = 99;
    void* data = nullptr;
    EXPECT_EQ(c.expected, edm::KsGetSafeArray(nullptr, c.value, &array, &count, &dimensions, &data));
    EXPECT_EQ(c.array, array);
    EXPECT_EQ(c.count, count);
    EXPECT_EQ(c.dimensions, dimensions);
    EXPECT_EQ(c.expected == S_OK, data != nullptr);
    if (data) {
      EXPECT_EQ(S_OK, SafeArrayUnaccessData(array));  // it was locked for the caller
    }
  }
  SAFEARRAY* array = nullptr;
  EXPECT_EQ(E_POINTER, edm::KsGetSafeArray(nullptr, &byValue, &array, nullptr, nullptr, nullptr));
  SafeArrayDestroy(one);
  SafeArrayDestroy(two);
}

class EdmTextsTest : public EdmModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmModelTest::SetUp());
    folder_ = NewFolder(u"Plans");
    alpha_ = NewDocument(u"Alpha");
    beta_ = NewDocument(u"Beta");
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, alpha_.Get(), kKsDocumentContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, beta_.Get(), kKsDocumentContainmentLink, 0)) << Text();
    model_ = Bind(folder_.Get());
  }
  void TearDown() override {
    model_.Reset();
    alpha_.Reset();
    beta_.Reset();
    folder_.Reset();
    EdmModelTest::TearDown();
  }
  ComPtr<IKSObject> folder_, alpha_, beta_;
  ComPtr<EdmTestModel> model_;
};

TEST_F(EdmTextsTest, NamesJoinedWithTheInternalName) {
  ASSERT_EQ(S_OK, alpha_->PutInternalName(BStr(u"doc1")));
  BSTR out = nullptr;
  ASSERT_EQ(S_OK, model_->JoinNames(u"Rule", u"Edit", &out));
  EXPECT_EQ(u"Rule_Edit", TextOf(out));
  SysFreeString(out);
  ASSERT_EQ(S_OK, model_->JoinWithInternalName(u"Rule", alpha_.Get(), &out));
  EXPECT_EQ(u"Rule_doc1", TextOf(out));
  SysFreeString(out);
  EXPECT_EQ(E_POINTER, model_->JoinWithInternalName(u"Rule", nullptr, &out));

  struct Case {
    std::u16string text;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"Edit", S_OK},
      {std::u16string(513 - 5, u't'), S_OK},            // "doc1:" and the text: 513 characters
      {std::u16string(513 - 4, u't'), E_UNEXPECTED},  // one more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    out = nullptr;
    EXPECT_EQ(c.expected, edm::KsJoinInternalName(&model_->Error(), alpha_.Get(), c.text.c_str(), &out));
    EXPECT_EQ(c.expected == S_OK ? u"doc1:" + c.text : u"<null>", TextOf(out));
    SysFreeString(out);
  }
  EXPECT_EQ(E_POINTER, edm::KsJoinInternalName(nullptr, alpha_.Get(), nullptr, &out));
  EXPECT_EQ(E_POINTER, edm::KsJoinInternalName(nullptr, nullptr, u"Edit", &out));
}

TEST_F(EdmTextsTest, TheObjectsOfAQueryAsIdTexts) {
  ComPtr<IKSObjectQuery> start;
  ASSERT_EQ(S_OK, folder_->GetParentsQuery(&start)) << Text();
  ComPtr<IKSObjectQuery> children;
  ASSERT_EQ(S_OK, start->Navigate1(kKsDocumentContainmentLink, 0, &children)) << Text();
  VariantValue array;
  ASSERT_EQ(S_OK, model_->GetCollectionAsArray(children.Get(), array.Ptr()));
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, array.Type());
  SAFEARRAY* found = nullptr;
  LONG count = 0;
  ASSERT_EQ(S_OK, edm::KsGetSafeArray(nullptr, &array.Get(), &found, &count, nullptr, nullptr));
  ASSERT_EQ(2, count);
  std::set<std::u16string> texts;
  for (LONG i = 0; i < count; ++i) {
    VariantValue element;
    ASSERT_EQ(S_OK, SafeArrayGetElement(found, &i, element.Ptr()));
    ASSERT_EQ(VT_BSTR, element.Type());
    texts.insert(TextOf(element.Get().bstrVal));
  }
  std::set<std::u16string> expected;
  for (IKSObject* object : {alpha_.Get(), beta_.Get()}) {
    BStr text;
    ASSERT_EQ(S_OK, section_->IdToString(IdOf(object), &text));
    expected.insert(std::u16string(text.View()));
  }
  EXPECT_EQ(expected, texts);

  VariantValue untouched;
  EXPECT_EQ(E_INVALIDARG, model_->GetCollectionAsArray(nullptr, untouched.Ptr()));
  EXPECT_EQ(VT_EMPTY, untouched.Type());
  ComPtr<EdmTestModel> unbound(new EdmTestModel());
  unbound->Release();
  EXPECT_EQ(E_UNEXPECTED, unbound->GetCollectionAsArray(children.Get(), untouched.Ptr()));
}

}  // namespace
