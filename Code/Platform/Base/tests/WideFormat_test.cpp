#include <Base/Errors.h>
#include <Base/WideFormat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

struct Case {
  std::u16string expected;
  std::u16string actual;
};

int AppendFormat(std::u16string& out, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = CvFormatAppendV(out, format, args);
  va_end(args);
  return n;
}

}  // namespace

TEST(WideFormat, EveryConversionElement) {
  const char16_t* nullWide = nullptr;
  const char* nullNarrow = nullptr;
  LONG minusOne = -1;
  ULONG big = 4000000000u;
  Case cases[] = {
      {u"[w\u00e9de]", CvFormat(u"[%s]", u"w\u00e9de")},
      {u"[n\u00e4rrow]", CvFormat(u"[%hs]", "n\xC3\xA4rrow")},
      {u"[n\u00e4rrow]", CvFormat(u"[%S]", "n\xC3\xA4rrow")},
      {u"[wide]", CvFormat(u"[%ls]", u"wide")},
      {u"[wide]", CvFormat(u"[%ws]", u"wide")},
      {u"(null)(null)", CvFormat(u"%s%hs", nullWide, nullNarrow)},
      {u"[abc]", CvFormat(u"[%.3s]", u"abcdef")},
      {u"x\u20acy", CvFormat(u"%c%c%hc", u'x', u'\u20ac', 'y')},
      {u"-42|7", CvFormat(u"%d|%i", -42, 7)},
      {u"-1", CvFormat(u"%ld", minusOne)},
      {u"4000000000", CvFormat(u"%lu", big)},
      {u"4294967295", CvFormat(u"%u", -1)},
      {u"ff|FF|17", CvFormat(u"%x|%X|%o", 255, 255, 15)},
      {u"0000BEEF", CvFormat(u"%08X", 0xBEEF)},
      {u"-9000000000", CvFormat(u"%I64d", int64_t{-9000000000})},
      {u"123456789ABCDEF0", CvFormat(u"%I64X", uint64_t{0x123456789ABCDEF0})},
      {u"00000000DEADBEEF", CvFormat(u"%016I64X", uint64_t{0xDEADBEEF})},
      {u"9000000000", CvFormat(u"%lld", 9000000000LL)},
      {u"-1|65535", CvFormat(u"%hd|%hu", 0xFFFF, -1)},
      {u"18446744073709551615", CvFormat(u"%Iu", SIZE_MAX)},
      {u"5", CvFormat(u"%zu", size_t{5})},
      {u"[abc         ]", CvFormat(u"[%-12s]", u"abc")},
      {u"[  7]", CvFormat(u"[%3d]", 7)},
      {u"[7  ]|[  7]", CvFormat(u"[%-*d]|[%*d]", 3, 7, 3, 7)},
      {u"[  ab]", CvFormat(u"[%*.*s]", 4, 2, u"abc")},
      {u"+5| 5|0x1f|0X1F", CvFormat(u"%+d|% d|%#x|%#X", 5, 5, 31, 31)},
      {u"100%", CvFormat(u"%d%%", 100)},
      {u"00000000000ABCDE", CvFormat(u"%p", reinterpret_cast<void*>(0xABCDE))},
      {u"1.500000|1.5E+00|2.50e-07|0.1|1E+20", CvFormat(u"%f|%.1E|%.2e|%g|%G", 1.5, 1.5, 2.5e-7, 0.1, 1e20)},
      {u"0x1p+0", CvFormat(u"%a", 1.0)},
      {u"  3.14", CvFormat(u"%6.2f", 3.14159)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(WideFormat, InvalidFormatFailsWithoutOutput) {
  int count = 0;
  const char16_t* formats[] = {u"a%n", u"%y", u"abc%", u"%I64q", nullptr};
  for (const char16_t* f : formats) {
    SCOPED_TRACE(f ? std::u16string(f).size() : 0);
    char16_t buf[16] = u"keep";
    errno = 0;
    EXPECT_EQ(_snwprintf(buf, 16, f, &count), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(std::u16string(buf), u"keep");
    EXPECT_EQ(swprintf_s(buf, f, &count), -1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(StringCchPrintfW(buf, 16, f, &count), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(_scwprintf(f, &count), -1);
  }
  std::u16string out = u"pre";
  EXPECT_EQ(AppendFormat(out, u"%d%n", 1, &count), -1);
  EXPECT_EQ(out, u"pre");
  EXPECT_EQ(AppendFormat(out, u"-%d", 12), 3);
  EXPECT_EQ(out, u"pre-12");
}

TEST(WideFormat, TruncationPerEntryPoint) {
  char16_t buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(_snwprintf(buf, 4, u"%s", u"abcdef"), -1);
  EXPECT_EQ(std::u16string(buf, 5), u"abcd#");  // first n units, unterminated
  EXPECT_EQ(_snwprintf(buf, 4, u"%s", u"abcd"), 4);
  EXPECT_EQ(buf[4], u'#');
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%s", u"abcdef"), 6);
  EXPECT_EQ(_snwprintf(buf, 4, u"%s", u"abc"), 3);
  EXPECT_EQ(std::u16string(buf), u"abc");

  errno = 0;
  EXPECT_EQ(swprintf_s(buf, 4, u"%s", u"abcd"), -1);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(swprintf_s(buf, u"%d-%d", 12, 34), 5);
  EXPECT_EQ(std::u16string(buf), u"12-34");

  EXPECT_EQ(StringCchPrintfW(buf, 4, u"%s", u"abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(StringCchPrintfW(buf, 8, u"%d", 42), S_OK);
  EXPECT_EQ(std::u16string(buf), u"42");
  EXPECT_EQ(StringCchPrintfW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);

  EXPECT_EQ(wsprintfW(buf, u"%s=%d", u"a", 1), 3);
  EXPECT_EQ(std::u16string(buf), u"a=1");
  char16_t big[1100];
  EXPECT_EQ(wsprintfW(big, u"%1100s", u"x"), 1023);
}

TEST(WideFormat, SafeStringCopyConcatenateAndLength) {
  char16_t buf[6];
  EXPECT_EQ(StringCchCopyW(buf, 6, u"abc"), S_OK);
  EXPECT_EQ(StringCchCatW(buf, 6, u"de"), S_OK);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  EXPECT_EQ(StringCchCatW(buf, 6, u"f"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  EXPECT_EQ(StringCchCopyW(buf, 6, u"abcdefgh"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  EXPECT_EQ(StringCchCopyW(buf, 6, nullptr), STRSAFE_E_INVALID_PARAMETER);

  size_t len = 99;
  EXPECT_EQ(StringCchLengthW(u"abc", 10, &len), S_OK);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(StringCchLengthW(u"abc", 3, &len), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(StringCchLengthW(nullptr, 3, &len), STRSAFE_E_INVALID_PARAMETER);
}
