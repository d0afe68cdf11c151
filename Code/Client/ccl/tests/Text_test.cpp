#include <Ccl/CcBstr.h>
#include <Ccl/_com_error.h>
#include <Ccl/Compare.h>
#include <Ccl/Text.h>

#include <Base/WideString.h>
#include <Com/BStr.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::u16string Text(const CString& s) { return s.str(); }

TEST(Text, TextOrIdLoadsFromTheResourceModule) {
  EXPECT_EQ(Text(CcLoadString(nullptr)), u"");
  EXPECT_EQ(Text(CcLoadString(u"plain")), u"plain");
  EXPECT_EQ(Text(CcLoadText(CcTextId(102))), u"first\nsecond\nthird");
  EXPECT_EQ(Text(CcLoadString(CcTextId(999))), u"");
  EXPECT_EQ(Text(CcFormatString(CcTextId(101), 3, u"five")), u"Loaded 3 of five");
  EXPECT_EQ(Text(CcFormatText(u"%s=%d", u"x", 7)), u"x=7");
  EXPECT_EQ(Text(CcFormatString(nullptr)), u"");
}

TEST(Text, SubStringsAreTheLines) {
  struct Case {
    CcTextOrId text;
    int index;
    const char16_t* expected;
  } cases[] = {
      {CcTextId(102), 0, u"first"}, {CcTextId(102), 2, u"third"}, {CcTextId(102), 3, u""},
      {u"", 0, u""},                {u"one", 0, u"one"},          {u"a\n\nc", 1, u""},
      {u"a\n\nc", 2, u"c"},         {u"a\n", 1, u""},            {u"a\nb", -1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Text(CcGetSubString(c.text, c.index)), c.expected);
  }
}

TEST(Text, EnvironmentReferencesAreExpanded) {
  setenv("CCL_TEST_VALUE", "v1", 1);
  unsetenv("CCL_TEST_MISSING");
  EXPECT_EQ(Text(CcExpandEnvStrings(u"a%CCL_TEST_VALUE%b")), u"av1b");
  EXPECT_EQ(Text(CcExpandEnvStrings(u"%CCL_TEST_MISSING%%CCL_TEST_VALUE%")), u"%CCL_TEST_MISSING%v1");
  EXPECT_EQ(Text(CcExpandEnvStrings(u"100% sure")), u"100% sure");
  EXPECT_EQ(Text(CcExpandEnvStrings(nullptr)), u"");
}

TEST(Text, BstrFromIdOrText) {
  EXPECT_EQ(CcBstrFromIdOrText(nullptr), nullptr);
  BStr loaded;
  loaded.Attach(CcBstrFromIdOrText(CcTextId(101)));
  EXPECT_EQ(loaded.View(), u"Loaded %d of %s");
  BStr empty;
  empty.Attach(CcBstrFromIdOrText(u""));
  EXPECT_NE(empty.Get(), nullptr);
  EXPECT_EQ(empty.Length(), 0u);
}

// ---- BSTR operations ------------------------------------------------------------------------------------

std::u16string Take(BSTR s) {
  BStr owned;
  owned.Attach(s);
  return std::u16string(owned.View());
}

TEST(Bstr, MidAndLeftClipTheirArguments) {
  BStr six(u"abcdef"), three(u"abc");
  struct Case {
    BSTR text;
    int first, count;
    const char16_t* expected;  // null: a null BSTR
  } cases[] = {
      {six, 4, 5, u"ef"}, {three, 5, 1, nullptr}, {three, 3, 1, nullptr}, {six, -2, 2, u"ab"},
      {six, 1, -1, nullptr}, {nullptr, 0, 3, nullptr}, {six, 0, 100, u"abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.count);
    BSTR mid = CcBstr::Mid(c.text, c.first, c.count);
    if (!c.expected) {
      EXPECT_EQ(mid, nullptr);
      SysFreeString(mid);
    } else {
      EXPECT_EQ(Take(mid), c.expected);
    }
  }
  EXPECT_EQ(Take(CcBstr::Left(six, 2)), u"ab");
  EXPECT_EQ(CcBstr::Left(six, 0), nullptr);
  EXPECT_EQ(Take(CcBstr::Left(six, 9)), u"abcdef");
  EXPECT_EQ(Take(CcBstr::MidFrom(six, 4)), u"ef");
  EXPECT_EQ(CcBstr::MidFrom(six, 6), nullptr);
}

TEST(Bstr, FindOperations) {
  BStr text(u"a.b.c");
  EXPECT_EQ(CcBstr::Find(text, u".", 0), 1);
  EXPECT_EQ(CcBstr::Find(text, u".", 2), 3);
  EXPECT_EQ(CcBstr::Find(text, u"x", 0), -1);
  EXPECT_EQ(CcBstr::Find(text, u"", 5), 5);
  EXPECT_EQ(CcBstr::Find(text, u".", 6), -1);
  EXPECT_EQ(CcBstr::Find(nullptr, u"", 0), -1);
  EXPECT_EQ(CcBstr::ReverseFind(text, u'.'), 3);
  EXPECT_EQ(CcBstr::ReverseFind(nullptr, u'.'), -1);
  EXPECT_EQ(CcBstr::FindChar(text, u'c', 4), 4);
  EXPECT_EQ(CcBstr::FindChar(text, u'c', 5), -1);
}

TEST(Bstr, TrimReplacesOnlyWhenSomethingWasRemoved) {
  BSTR text = SysAllocString(u"xxabxx");
  BSTR before = text;
  CcBstr::TrimLeft(&text, u'y');
  EXPECT_EQ(text, before);
  CcBstr::TrimLeft(&text, u'x');
  CcBstr::TrimRight(&text, u'x');
  EXPECT_EQ(Take(text), u"ab");
  BSTR all = SysAllocString(u"xx");
  CcBstr::TrimRight(&all, u'x');
  EXPECT_NE(all, nullptr);
  EXPECT_EQ(Take(all), u"");
  BSTR none = nullptr;
  CcBstr::TrimLeft(&none, u'x');
  EXPECT_EQ(none, nullptr);
}

TEST(Bstr, ReplaceAndPercentToDollar) {
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    const char16_t* replacement;
    int count;
    const char16_t* expected;
  } cases[] = {
      {u"a-b-c", u"-", u"--", 2, u"a--b--c"}, {u"a-b-c", u"-", nullptr, 2, u"abc"},
      {u"abc", u"x", u"y", 0, u"abc"},        {u"", u"x", u"y", 0, u""},
      {u"aaaa", u"aa", u"b", 2, u"bb"},       {u"abc", u"", u"y", 0, u"abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    BSTR text = SysAllocString(c.text);
    EXPECT_EQ(CcBstr::Replace(&text, c.pattern, c.replacement), c.count);
    EXPECT_EQ(SysStringLen(text), std::char_traits<char16_t>::length(c.expected));
    EXPECT_EQ(Take(text), c.expected);
  }
  BStr percent(u"50% of 10%");
  EXPECT_EQ(CcBstr::PercentToDollar(percent), 2);
  EXPECT_EQ(percent.View(), u"50$ of 10$");
  EXPECT_EQ(CcBstr::PercentToDollar(nullptr), 0);
}

TEST(Bstr, FormatReplacesTheText) {
  BSTR text = SysAllocString(u"old");
  EXPECT_TRUE(CcBstr::Format(&text, u"%s-%04d", u"n", 42));
  EXPECT_EQ(std::u16string(text), u"n-0042");
  EXPECT_FALSE(CcBstrFormat(&text, u"%n"));
  EXPECT_TRUE(CcBstrFormat(&text, u"%X", 255));
  EXPECT_EQ(Take(text), u"FF");
}

// ---- Comparisons ----------------------------------------------------------------------------------------

TEST(Compare, StringsWithNullsEmptiesLocalesAndCase) {
  const char16_t* same = u"x";
  struct Case {
    const char16_t* left;
    const char16_t* right;
    LCID locale;
    DWORD flags;
    int expected;
  } cases[] = {
      {nullptr, u"", LOCALE_INVARIANT, 0, -1},   {u"", nullptr, LOCALE_INVARIANT, 0, 1},
      {same, same, LOCALE_INVARIANT, 0, 0},      {u"", u"a", LOCALE_INVARIANT, 0, -1},
      {u"a", u"A", LOCALE_INVARIANT, 1, 0},      {u"a", u"A", LOCALE_INVARIANT, 0, 1},
      {u"B", u"a", LOCALE_INVARIANT, 0, -1},     {u"B", u"a", 0x0409, 0, 1},
      {u"a", u"A", 0x0409, NORM_IGNORECASE, 0},  {u"a", u"A", 0x0409, 0x100 | NORM_IGNORECASE, 0},
      {u"", u"", LOCALE_INVARIANT, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << "/" << c.flags << " -> " << c.expected);
    EXPECT_EQ(CcCompareString(c.left, c.right, c.locale, c.flags), c.expected);
  }
}

TEST(Compare, Bstrs) {
  BStr a(u"apple"), b(u"banana"), a2(u"apple");
  EXPECT_EQ(CcCompareBstr(a, a), 0);
  EXPECT_EQ(CcCompareBstr(a, a2), 0);
  EXPECT_EQ(CcCompareBstr(a, b), -1);
  EXPECT_EQ(CcCompareBstr(b, a), 1);
  EXPECT_EQ(CcCompareBstr(nullptr, a), -1);
  EXPECT_EQ(CcCompareBstr(a, nullptr), 1);
}

TEST(Compare, QsortFunctions) {
  const char16_t* items[] = {u"b", u"A", u"a", u"C"};
  std::qsort(items, 4, sizeof(items[0]), CcQsortCompareAscending);
  EXPECT_EQ(std::u16string(items[0]) + items[1] + items[2] + items[3], u"ACab");
  std::qsort(items, 4, sizeof(items[0]), CcQsortCompareDescending);
  EXPECT_EQ(std::u16string(items[0]) + items[1] + items[2] + items[3], u"baCA");
  std::qsort(items, 4, sizeof(items[0]), CcQsortCompareNoCaseDescending);
  EXPECT_EQ(std::u16string(items[0]), u"C");
  std::qsort(items, 4, sizeof(items[0]), CcQsortCompareNoCaseAscending);
  EXPECT_EQ(std::u16string(items[3]), u"C");
}

}  // namespace
