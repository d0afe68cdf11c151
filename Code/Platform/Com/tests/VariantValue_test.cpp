#include <Com/BStr.h>
#include <Com/StdInterfaces.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <type_traits>

// A pointer would convert to bool and make a VT_BOOL that no caller means: only wide texts bind as texts.
static_assert(!std::is_constructible_v<VariantValue, IUnknown*>);
static_assert(!std::is_constructible_v<VariantValue, const VARIANT*>);
static_assert(!std::is_constructible_v<VariantValue, const char*>);
static_assert(!std::is_constructible_v<VariantValue, void*>);

TEST(VariantValue, WideTextsAndBstrsBindAsTexts) {
  BStr bstr(u"from a BSTR");
  OLECHAR writable[] = u"writable";
  const OLECHAR* constant = u"constant";
  struct Case {
    const char* what;
    VariantValue value;
    std::u16string_view expected;
  } cases[] = {
      {"BSTR", VariantValue(bstr.Get()), u"from a BSTR"},
      {"writable wide text", VariantValue(writable), u"writable"},
      {"const wide text", VariantValue(constant), u"constant"},
      {"literal", VariantValue(u"literal"), u"literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VT_BSTR, c.value.Type());
    EXPECT_EQ(c.expected, std::u16string_view(c.value.Get().bstrVal, SysStringLen(c.value.Get().bstrVal)));
  }
}

TEST(BStrText, CopiesTheWholeTextAndReadsNullAsEmpty) {
  const OLECHAR withZero[] = {u'a', u'\0', u'b'};
  BStr text(std::u16string_view(withZero, 3));
  EXPECT_EQ(std::u16string(withZero, 3), BStrText(text.Get()));
  EXPECT_EQ(std::u16string(), BStrText(nullptr));
}
