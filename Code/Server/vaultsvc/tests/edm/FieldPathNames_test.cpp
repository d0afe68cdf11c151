// Generated document names: how one name part is formatted (separator, fill, minimum and maximum, the part limit)
// and how a property value becomes its text.
#include "fieldpath/CKSFieldPathNameBuilder.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Builder = edm::CKSFieldPathNameBuilder;

TEST(FieldPathNames, FormatsOnePart) {
  struct Case {
    const char* what;
    long minChars;
    long maxChars;
    const char16_t* separator;
    const char16_t* fill;
    const char16_t* value;
    bool followed;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"unchanged without limits", 0, 0, u"", u"", u"AB", true, u"AB"},
      {"separator when followed", 0, 0, u"-", u"", u"AB", true, u"AB-"},
      {"no separator on the last part", 0, 0, u"-", u"", u"AB", false, u"AB"},
      {"whole separator appended", 0, 0, u" - ", u"", u"AB", true, u"AB - "},
      {"fill counts the separator", 4, 0, u"-", u"0", u"AB", true, u"0AB-"},
      {"empty value filled before separator", 3, 0, u"-", u"0", u"", true, u"00-"},
      {"empty value, last part", 3, 0, u"-", u"0", u"", false, u"000"},
      {"empty value, no minimum", 0, 0, u"-", u"0", u"", true, u"-"},
      {"first fill character only", 5, 0, u"", u"xy", u"AB", false, u"xxxAB"},
      {"empty fill is a blank", 4, 0, u"", u"", u"AB", false, u"  AB"},
      {"cut removes the separator", 0, 3, u"-", u"", u"ABCD", true, u"ABC"},
      {"cut inside the separator", 0, 5, u"--", u"", u"ABCD", true, u"ABCD-"},
      {"fill then cut", 6, 4, u"", u"0", u"AB", false, u"0000"},
      {"negative minimum and maximum are 0", -5, -1, u"", u"0", u"AB", false, u"AB"},
      {"long enough already", 2, 0, u"", u"0", u"ABC", false, u"ABC"},
      {"characters names may not hold are kept", 0, 0, u"\\", u"", u"a:b*c", true, u"a:b*c\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder::Format format{c.minChars, c.maxChars, c.separator, c.fill};
    EXPECT_EQ(std::u16string(c.expected), Builder::FormatPart(format, c.value, c.followed));
  }
}

TEST(FieldPathNames, APartHoldsAtMostTheLimit) {
  const size_t limit = static_cast<size_t>(Builder::kMaxPartChars);
  struct Case {
    const char* what;
    long minChars;
    long maxChars;
    size_t valueChars;
    size_t expectedChars;
  };
  const Case cases[] = {
      {"minimum above the limit fills to the limit", 600, 0, 1, limit},
      {"maximum above the limit cuts at the limit", 0, 900, 700, limit},
      {"a long value without maximum is cut at the limit", 0, 0, 2000, limit},
      {"a value at the limit is kept", 0, 0, limit, limit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder::Format format{c.minChars, c.maxChars, u"", u"0"};
    const std::u16string text = Builder::FormatPart(format, std::u16string(c.valueChars, u'v'), false);
    EXPECT_EQ(c.expectedChars, text.size());
  }
  // The separator counts towards the limit: a value one short of it keeps one separator character.
  Builder::Format format{0, 0, u"-+", u""};
  const std::u16string text = Builder::FormatPart(format, std::u16string(limit - 1, u'v'), true);
  ASSERT_EQ(limit, text.size());
  EXPECT_EQ(u'-', text.back());
}

TEST(FieldPathNames, JoinsPartsInOrder) {
  // The value AB with minimum 4, fill 0 and separator -, then the sequence number 42 with minimum 5 and fill 0.
  Builder builder;
  builder.Append({4, 0, u"-", u"0"}, u"AB", true);
  builder.Append({5, 0, u"", u"0"}, Builder::NumberText(42), false);
  EXPECT_EQ(u"0AB-00042", builder.Name());
  EXPECT_EQ(u"", Builder().Name());
  EXPECT_EQ(u"-7", Builder::NumberText(-7));
}

VariantValue ArrayOf(const VARIANT& first) {
  VariantValue array;
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  LONG index = 0;
  SafeArrayPutElement(values, &index, const_cast<VARIANT*>(&first));
  array.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  array.Ptr()->parray = values;
  return array;
}

TEST(FieldPathNames, ValueTexts) {
  VariantValue date;
  date.Ptr()->vt = VT_DATE;
  date.Ptr()->date = 45000.5;  // 2023-03-15 12:00
  VariantValue empty;
  VariantValue null;
  null.Ptr()->vt = VT_NULL;
  struct Case {
    const char* what;
    VariantValue value;
    HRESULT hr;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"text", ArrayOf(VariantValue(u"AB").Get()), S_OK, u"AB"},
      {"integer", ArrayOf(VariantValue(LONG{1234}).Get()), S_OK, u"1234"},
      {"negative integer", ArrayOf(VariantValue(LONG{-5}).Get()), S_OK, u"-5"},
      {"decimal", ArrayOf(VariantValue(2.5).Get()), S_OK, u"2.5"},
      {"date", ArrayOf(date.Get()), S_OK, u"3/15/2023 12:00:00 PM"},
      {"empty element", ArrayOf(empty.Get()), S_OK, u""},
      {"null element", ArrayOf(null.Get()), S_OK, u""},
      {"no array, empty", VariantValue(), S_OK, u""},
      {"no array, null", null, S_OK, u""},
      {"no array, a value", VariantValue(LONG{3}), E_UNEXPECTED, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string text = u"stale";
    EXPECT_EQ(c.hr, Builder::ValueText(c.value.Get(), &text));
    EXPECT_EQ(std::u16string(c.expected), text);
  }
  // An empty array reads as no value; only the first element counts.
  VariantValue none;
  none.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  none.Ptr()->parray = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  std::u16string text = u"stale";
  EXPECT_EQ(S_OK, Builder::ValueText(none.Get(), &text));
  EXPECT_EQ(u"", text);
}

}  // namespace
