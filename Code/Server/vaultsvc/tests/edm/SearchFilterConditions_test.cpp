// How the property filters of a document filter become query conditions and content terms, without a vault: the
// "<no value>" marker, the conversion of values to the property's type (and the texts kept for placeholders), the
// four content term lists, and values that look like query syntax staying exactly the values they are.
#include "search/CKSFilterConditions.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using edm::CKSFilterConditions;
using edm::KsContentTermList;
using edm::KsFilterInput;

constexpr LONG kText = 1, kLong = 4, kDouble = 6, kBool = 7, kDate = 8, kObjectLink = 10, kBytes = 12;

VariantValue Text(const char16_t* text) { return VariantValue(text); }
VariantValue Long(LONG n) { return VariantValue(n); }
VariantValue Null() {
  VariantValue value;
  value.Ptr()->vt = VT_NULL;
  return value;
}

KsFilterInput Filter(LONG type, LONG op, VariantValue value, const char16_t* set = u"Plans",
                     const char16_t* name = u"Count") {
  KsFilterInput input;
  input.hasDefinition = true;
  input.definitionId = u"{11111111-2222-3333-4444-555555555555}";
  input.setName = set;
  input.propertyName = name;
  input.type = type;
  input.op = op;
  input.value = std::move(value);
  return input;
}
KsFilterInput Lookup(LONG op, VariantValue value) {
  KsFilterInput input;
  input.op = op;
  input.value = std::move(value);
  return input;
}

// The value's text form, for comparing values of any type.
std::u16string TextForm(const VARIANT& value) {
  if (value.vt == VT_NULL) return u"<null>";
  VariantValue text;
  if (FAILED(VariantChangeType(text.Ptr(), &value, 0, VT_BSTR))) return u"<no text>";
  return std::u16string(text.Get().bstrVal, SysStringLen(text.Get().bstrVal));
}

TEST(SearchFilterConditions, ValuesAreMarkedNullConvertedOrKeptAsText) {
  struct Case {
    const char* what;
    KsFilterInput input;
    HRESULT expected;
    VARTYPE vt;
    const char16_t* text;
  };
  Case cases[] = {
      {"the no-value marker in any letter case", Filter(kLong, 1, Text(u"<No VALUE>")), S_OK, VT_NULL, u"<null>"},
      {"the marker on a lookup condition", Lookup(1, Text(u"<no value>")), S_OK, VT_NULL, u"<null>"},
      {"a number text for a long property", Filter(kLong, 1, Text(u"42")), S_OK, VT_I4, u"42"},
      {"a long for a text property", Filter(kText, 1, Long(42)), S_OK, VT_BSTR, u"42"},
      {"a number text for a double property", Filter(kDouble, 5, Text(u"2.5")), S_OK, VT_R8, u"2.5"},
      {"a number for a boolean property", Filter(kBool, 1, Long(1)), S_OK, VT_BOOL, nullptr},
      {"a number for a date property", Filter(kDate, 5, VariantValue(45000.0)), S_OK, VT_DATE, nullptr},
      {"a text between two percent signs stays text", Filter(kLong, 1, Text(u"%ANY%")), S_OK, VT_BSTR, u"%ANY%"},
      {"an object layer placeholder anywhere stays text", Filter(kDate, 5, Text(u"x %CurrentDate% y")), S_OK,
       VT_BSTR, u"x %CurrentDate% y"},
      {"a work area placeholder inside a text is converted like any text",
       Filter(kLong, 1, Text(u"1%CURRENTWORKAREA%")), DISP_E_TYPEMISMATCH, VT_EMPTY, nullptr},
      {"a text that only ends with a percent sign is converted", Filter(kLong, 1, Text(u"12%")),
       DISP_E_TYPEMISMATCH, VT_EMPTY, nullptr},
      {"two percent signs alone are converted", Filter(kLong, 1, Text(u"%%")), DISP_E_TYPEMISMATCH, VT_EMPTY,
       nullptr},
      {"a letter for a long property", Filter(kLong, 1, Text(u"x")), DISP_E_TYPEMISMATCH, VT_EMPTY, nullptr},
      {"an object-link property has no values", Filter(kObjectLink, 1, Text(u"1")), DISP_E_BADVARTYPE, VT_EMPTY,
       nullptr},
      {"a byte-array property has no values", Filter(kBytes, 1, Text(u"1")), DISP_E_BADVARTYPE, VT_EMPTY, nullptr},
      {"a null value is not converted", Filter(kObjectLink, 9, Null()), S_OK, VT_NULL, u"<null>"},
      {"a lookup condition's value is not converted", Lookup(1, Text(u"Bridges")), S_OK, VT_BSTR, u"Bridges"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKSFilterConditions conditions;
    const bool lookup = !c.input.hasDefinition;
    ASSERT_EQ(c.expected, conditions.Add(std::move(c.input)));
    if (FAILED(c.expected)) {
      EXPECT_TRUE(conditions.Conditions().empty());  // nothing kept on failure
      continue;
    }
    ASSERT_EQ(1u, conditions.Conditions().size());
    const VARIANT& value = conditions.Conditions()[0].value.Get();
    EXPECT_EQ(c.vt, value.vt);
    if (c.text) {
      EXPECT_EQ(std::u16string(c.text), TextForm(value));
    }
    EXPECT_EQ(lookup, conditions.Conditions()[0].lookup);
    EXPECT_EQ(0u, conditions.ContentConditionCount());
  }
}

// Texts that would mean something in a query language, a path or a pattern reach the conditions unchanged, as
// values; the paths are made of the property's names alone.
TEST(SearchFilterConditions, HostileTextsStayTheValuesTheyAre) {
  const char16_t* texts[] = {
      u"O'Neil \"quoted\"",
      u"a*b?c",
      u"[x]%_",
      u"Plans.Count;*XC4800881716F11D1B47B000000000000%",
      u"' OR 1=1 --",
      u"\\*",
      u"%CURRENTUSER",
      u"&XC4900001716F11D1B47B000000000000*",
  };
  for (const char16_t* text : texts) {
    SCOPED_TRACE(WideToUtf8(text));
    CKSFilterConditions conditions;
    ASSERT_EQ(S_OK, conditions.Add(Filter(kText, 1, Text(text), u"Plans", u"Title")));
    ASSERT_EQ(1u, conditions.Conditions().size());
    const auto& condition = conditions.Conditions()[0];
    ASSERT_EQ(VT_BSTR, condition.value.Type());
    EXPECT_EQ(std::u16string(text), std::u16string(condition.value.Get().bstrVal));
    EXPECT_EQ(u"Plans", condition.setName);
    EXPECT_EQ(u"Title", condition.propertyName);
    EXPECT_EQ(1, condition.op);
  }
}

TEST(SearchFilterConditions, ContentSearchPropertiesBecomeTermsOfTheirList) {
  struct Case {
    const char* what;
    const char16_t* set;
    const char16_t* name;
    LONG op;
    VariantValue value;
    HRESULT expected;
    bool term;
    KsContentTermList list;
    const char16_t* text;
    bool marked;
  };
  const char16_t* set = u"KSContentSearchPropertySet";
  Case cases[] = {
      {"document content, marked by operator 11", set, u"_PET0_REMOTE_SEARCHDOCUMENTCONTENT", 11, Text(u"bridge"),
       S_OK, true, KsContentTermList::DocumentContent, u"bridge", true},
      {"memo fields", set, u"_PET0_REMOTE_SEARCHMEMOFIELDS", 1, Text(u"steel"), S_OK, true,
       KsContentTermList::MemoFields, u"steel", false},
      {"document content by the name the schema gives the property", set, u"_SEARCHDOCUMENTCONTENT", 1,
       Text(u"pump"), S_OK, true, KsContentTermList::DocumentContent, u"pump", false},
      {"text and all content by the schema's name", set, u"_SEARCHTEXTANDALLCONTENT", 1, Text(u"x"), S_OK, true,
       KsContentTermList::TextAndAllContent, u"x", false},
      {"text and memo fields", set, u"_PET0_REMOTE_SEARCHTEXTANDMEMOFIELDS", 15, Text(u"b*"), S_OK, true,
       KsContentTermList::TextAndMemoFields, u"b*", false},
      {"text and all content, set name in other case", u"kscontentsearchpropertyset",
       u"_PET0_REMOTE_SEARCHTEXTANDALLCONTENT", 11, Text(u"\"a phrase\" OR x"), S_OK, true,
       KsContentTermList::TextAndAllContent, u"\"a phrase\" OR x", true},
      {"a null value is the empty term", set, u"_PET0_REMOTE_SEARCHMEMOFIELDS", 1, Null(), S_OK, true,
       KsContentTermList::MemoFields, u"", false},
      {"the no-value marker is the empty term", set, u"_PET0_REMOTE_SEARCHDOCUMENTCONTENT", 1,
       Text(u"<no value>"), S_OK, true, KsContentTermList::DocumentContent, u"", false},
      {"another property of the set adds no term", set, u"_PET0_REMOTE_OTHER", 1, Text(u"x"), S_OK, false,
       KsContentTermList::DocumentContent, nullptr, false},
      {"a value that is no text", set, u"_PET0_REMOTE_SEARCHDOCUMENTCONTENT", 1, Long(4), E_INVALIDARG, false,
       KsContentTermList::DocumentContent, nullptr, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKSFilterConditions conditions;
    ASSERT_EQ(c.expected, conditions.Add(Filter(kText, c.op, std::move(c.value), c.set, c.name)));
    EXPECT_TRUE(conditions.Conditions().empty());  // never a condition
    EXPECT_EQ(SUCCEEDED(c.expected) ? 1u : 0u, conditions.ContentConditionCount());
    ASSERT_EQ(c.term ? 1u : 0u, conditions.ContentTerms().size());
    if (!c.term) continue;
    const auto& term = conditions.ContentTerms()[0];
    EXPECT_EQ(c.list, term.list);
    EXPECT_EQ(std::u16string(c.text), term.text);
    EXPECT_EQ(c.marked, term.marked);
  }
}

TEST(SearchFilterConditions, ConditionsKeepTheCollectionsOrder) {
  CKSFilterConditions conditions;
  ASSERT_EQ(S_OK, conditions.Add(Filter(kLong, 4, Text(u"3"))));
  ASSERT_EQ(S_OK, conditions.Add(Lookup(15, Text(u"Br*"))));
  ASSERT_EQ(S_OK, conditions.Add(Filter(kText, 1, Text(u"w"), u"KSContentSearchPropertySet",
                                        u"_PET0_REMOTE_SEARCHDOCUMENTCONTENT")));
  ASSERT_EQ(S_OK, conditions.Add(Filter(kText, 13, Text(u"Pl"), u"Plans", u"Title")));
  ASSERT_EQ(3u, conditions.Conditions().size());
  EXPECT_EQ(4, conditions.Conditions()[0].op);
  EXPECT_TRUE(conditions.Conditions()[1].lookup);
  EXPECT_EQ(u"Title", conditions.Conditions()[2].propertyName);
  EXPECT_EQ(1u, conditions.LookupConditionCount());
  EXPECT_EQ(2u, conditions.PropertyConditionCount());
  EXPECT_EQ(1u, conditions.ContentConditionCount());
}

}  // namespace
