#include <Base/Errors.h>
#include <Base/WideString.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

TEST(WideString, CopyAndConcatenateReportOverflow) {
  char16_t small[4];
  EXPECT_EQ(wcscpy_s(small, u"abc"), 0);
  EXPECT_EQ(std::u16string(small), u"abc");
  EXPECT_EQ(wcscpy_s(small, u"abcd"), ERANGE);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(wcscpy_s(small, nullptr), EINVAL);

  wcscpy_s(small, u"ab");
  EXPECT_EQ(wcscat_s(small, u"c"), 0);
  EXPECT_EQ(std::u16string(small), u"abc");
  EXPECT_EQ(wcscat_s(small, u"d"), ERANGE);
  EXPECT_EQ(small[0], 0);

  EXPECT_EQ(wcsncpy_s(small, u"abcdef", 2), 0);
  EXPECT_EQ(std::u16string(small), u"ab");
  EXPECT_EQ(wcsncpy_s(small, u"abcdef", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::u16string(small), u"abc");
  EXPECT_EQ(wcsncpy_s(small, u"abcdef", 5), ERANGE);

  char16_t* dup = _wcsdup(u"x\u00e9");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(std::u16string(dup), u"x\u00e9");
  std::free(dup);
  EXPECT_EQ(wcslen(u"\u00e9t\u00e9"), 3u);
}

TEST(WideString, OrdinalComparisonAndSearch) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int cmp;
    int icmp;
  } cases[] = {
      {u"abc", u"abc", 0, 0},       {u"abc", u"ABC", 1, 0},       {u"ab", u"abc", -1, -1},
      {u"\u00c9T\u00c9", u"\u00e9t\u00e9", -1, 0},               {u"\u03a3", u"\u03c3", -1, 0},
      {u"_", u"A", 1, -1},  // '_' (0x5F) sorts after 'A' but before 'a': folding is to lower case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    EXPECT_EQ(wcscmp(c.a, c.b) > 0 ? 1 : wcscmp(c.a, c.b) < 0 ? -1 : 0, c.cmp);
    EXPECT_EQ(_wcsicmp(c.a, c.b) > 0 ? 1 : _wcsicmp(c.a, c.b) < 0 ? -1 : 0, c.icmp);
    EXPECT_EQ(CvIEquals(c.a, c.b), c.icmp == 0);
  }
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(_wcsnicmp(u"ABCx", u"abcy", 3), 0);
  EXPECT_FALSE(CvIEquals(u"ab", std::u16string_view(u"ab\0", 3)));

  const char16_t* s = u"a/b/c";
  EXPECT_EQ(wcschr(s, u'/'), s + 1);
  EXPECT_EQ(wcsrchr(s, u'/'), s + 3);
  EXPECT_EQ(wcschr(s, 0), s + 5);
  EXPECT_EQ(wcschr(s, u'x'), nullptr);
  EXPECT_EQ(wcsstr(s, u"b/"), s + 2);
  EXPECT_EQ(wcsstr(s, u""), s);
  EXPECT_EQ(wcsstr(s, u"bb"), nullptr);
}

TEST(WideString, NumberParsingSkipsSpaceStopsAndClamps) {
  struct Case {
    const char16_t* text;
    int base;
    LONG value;
    int consumed;
    bool range;
  } cases[] = {
      {u"  42abc", 10, 42, 4, false},
      {u"\t-17", 10, -17, 4, false},
      {u"+8", 10, 8, 2, false},
      {u"abc", 10, 0, 0, false},
      {u"-", 10, 0, 0, false},
      {u"2147483647", 10, 2147483647, 10, false},
      {u"2147483648", 10, INT32_MAX, 10, true},
      {u"-2147483648", 10, INT32_MIN, 11, false},
      {u"-99999999999999999999999", 10, INT32_MIN, 24, true},
      {u"0x1F", 16, 31, 4, false},
      {u"0x1F", 0, 31, 4, false},
      {u"017", 0, 15, 3, false},
      {u"0xg", 16, 0, 1, false},  // "0" then stop at 'x'
      {u"ff", 16, 255, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::u16string(c.text).size());
    errno = 0;
    char16_t* end = nullptr;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value);
    EXPECT_EQ(end - c.text, c.consumed);
    EXPECT_EQ(errno == ERANGE, c.range);
  }
  EXPECT_EQ(_wtol(u" 12 34"), 12);
  EXPECT_EQ(_wtoi(u"-5x"), -5);
  EXPECT_EQ(_wtoi64(u"9223372036854775807"), INT64_MAX);
  EXPECT_EQ(_wtoi64(u"-4294967296"), -4294967296LL);
  EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 4294967295u);
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 4294967295u);
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 4294967295u);
}

TEST(WideString, CaseMappingIsSimpleAndLocaleIndependent) {
  struct Case {
    std::u16string lower;
    std::u16string upper;
  } cases[] = {
      {u"abc-1", u"ABC-1"},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9"},
      {u"\u03c3\u0444", u"\u03a3\u0424"},
      {u"i", u"I"},                        // no Turkish dotted I, whatever the locale
      {u"\U00010428", u"\U00010400"},      // Deseret: a surrogate pair maps as one code point
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.upper.size());
    EXPECT_EQ(CvToUpper(c.lower), c.upper);
    EXPECT_EQ(CvToLower(c.upper), c.lower);
    std::u16string buf = c.lower;
    EXPECT_EQ(_wcsupr_s(buf.data(), buf.size() + 1), 0);
    EXPECT_EQ(buf, c.upper);
    EXPECT_EQ(CharLowerW(buf.data()), buf.data());
    EXPECT_EQ(buf, c.lower);
  }
  // \u00df has no single-unit upper case and stays.
  EXPECT_EQ(CvToUpper(u"stra\u00dfe"), u"STRA\u00dfE");
  EXPECT_EQ(towupper(u'\u00ff'), u'\u0178');
  EXPECT_EQ(towlower(u'A'), u'a');
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t{u'q'}))), uintptr_t{u'Q'});
  char16_t buf[] = u"abcd";
  EXPECT_EQ(CharUpperBuffW(buf, 2), 2u);
  EXPECT_EQ(std::u16string(buf), u"ABcd");
  char16_t unterminated[2] = {u'a', u'b'};
  EXPECT_EQ(_wcsupr_s(unterminated, 2), EINVAL);

  // Code-point forms, picked for char and int arguments.
  EXPECT_EQ(towupper('a'), 'A');
  EXPECT_EQ(towupper(0x10428), 0x10400);
  EXPECT_EQ(towlower(-1), -1);
  EXPECT_TRUE(iswspace(' '));
  EXPECT_FALSE(iswalpha(0x110000));

  EXPECT_TRUE(iswalpha(u'\u00e9'));
  EXPECT_FALSE(iswalpha(u'1'));
  EXPECT_TRUE(iswalnum(u'7'));
  EXPECT_TRUE(iswdigit(u'0'));
  EXPECT_FALSE(iswdigit(u'a'));
  EXPECT_TRUE(iswspace(u'\t'));
  EXPECT_TRUE(iswspace(u'\u00a0'));
  EXPECT_FALSE(iswspace(u'x'));
}

TEST(WideString, SplitPath) {
  struct Case {
    const char16_t* path;
    const char16_t* drive;
    const char16_t* dir;
    const char16_t* name;
    const char16_t* ext;
  } cases[] = {
      {u"C:\\dir\\sub\\file.tar.gz", u"C:", u"\\dir\\sub\\", u"file.tar", u".gz"},
      {u"/usr/lib/libx.so", u"", u"/usr/lib/", u"libx", u".so"},
      {u"name", u"", u"", u"name", u""},
      {u"D:", u"D:", u"", u"", u""},
      {u"dir.d\\file", u"", u"dir.d\\", u"file", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::u16string(c.path).size());
    char16_t drive[4], dir[64], name[64], ext[16];
    ASSERT_EQ(_wsplitpath_s(c.path, drive, 4, dir, 64, name, 64, ext, 16), 0);
    EXPECT_EQ(std::u16string(drive), c.drive);
    EXPECT_EQ(std::u16string(dir), c.dir);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(std::u16string(ext), c.ext);
  }
  char16_t name[4], ext[8];
  EXPECT_EQ(_wsplitpath_s(u"x\\file.txt", nullptr, 0, nullptr, 0, name, 4, ext, 8), ERANGE);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(ext[0], 0);
  EXPECT_EQ(_wsplitpath_s(u"x", nullptr, 3, nullptr, 0, nullptr, 0, nullptr, 0), EINVAL);
}

TEST(WideString, LinguisticComparison) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    DWORD flags;
    int result;
  } cases[] = {
      {u"abc", u"abc", 0, CSTR_EQUAL},
      {u"abc", u"ABC", 0, CSTR_LESS_THAN},  // tertiary: lower before upper
      {u"abc", u"ABC", NORM_IGNORECASE, CSTR_EQUAL},
      {u"\u00e9", u"e", NORM_IGNORECASE, CSTR_GREATER_THAN},  // accents still count
      {u"\u00e9", u"E", NORM_IGNORECASE | NORM_IGNORENONSPACE, CSTR_EQUAL},
      {u"a_b", u"A-B", NORM_IGNORECASE | NORM_IGNORESYMBOLS, CSTR_EQUAL},
      {u"b", u"\u00e4", 0, CSTR_GREATER_THAN},  // linguistic, not ordinal
      {u"a10", u"a9", 0, CSTR_LESS_THAN},
      {u"a10", u"a9", SORT_DIGITSASNUMBERS, CSTR_GREATER_THAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    EXPECT_EQ(CompareStringW(0x0409, c.flags, c.a, -1, c.b, -1), c.result);
  }
  EXPECT_EQ(CompareStringW(0x0409, 0, u"abX", 2, u"abY", 2), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(0x0409, 0, u"", 0, u"ab", -5), CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, 0, u"a", -1, u"B", -1), CSTR_LESS_THAN);  // not code-unit order
  // The locale's collator is used: Turkish pairs I with dotless i, so "i" and "I" differ beyond case.
  EXPECT_EQ(CompareStringW(0x0409, NORM_IGNORECASE, u"i", -1, u"I", -1), CSTR_EQUAL);
  EXPECT_NE(CompareStringW(0x041F, NORM_IGNORECASE, u"i", -1, u"I", -1), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(0x0409, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CompareStringW(0x0409, 0x40000000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);

  EXPECT_EQ(lstrcmpiW(u"Hello", u"hELLO"), 0);
  EXPECT_LT(lstrcmpW(u"hello", u"Hello"), 0);
  EXPECT_GT(lstrcmpW(u"b", u"a"), 0);
  EXPECT_EQ(lstrlenW(nullptr), 0);

  struct Logical {
    const char16_t* a;
    const char16_t* b;
    int result;
  } logical[] = {
      {u"file2", u"file10", -1}, {u"File10", u"file10", 0}, {u"x", u"x1", -1},
  };
  for (const auto& c : logical) {
    SCOPED_TRACE(std::to_string(&c - logical));
    EXPECT_EQ(StrCmpLogicalW(c.a, c.b), c.result);
    EXPECT_EQ(StrCmpLogicalW(c.b, c.a), -c.result);
  }
}
