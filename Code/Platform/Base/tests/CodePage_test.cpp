#include <Base/CodePage.h>
#include <Base/Errors.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ToBytes(UINT cp, std::u16string_view text, BOOL* used = nullptr) {
  int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, used),
            n);
  return out;
}

std::u16string ToWide(UINT cp, std::string_view bytes) {
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(n, u'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

}  // namespace

TEST(CodePage, RoundTripsPerCodePage) {
  struct Case {
    UINT cp;
    std::u16string wide;
    std::string bytes;
  } cases[] = {
      {CP_UTF8, u"a\u00e9\u20ac\U0001F600", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {CP_ACP, u"\u00e9", "\xC3\xA9"},
      {CP_OEMCP, u"\u00e9", "\xC3\xA9"},
      {CP_THREAD_ACP, u"\u00e9", "\xC3\xA9"},
      {1252, u"a\u00e9\u20ac\u0178", "a\xE9\x80\x9F"},
      {850, u"\u00e9\u00c9\u2500", "\x82\x90\xC4"},
      {437, u"\u00e9\u00c7\u2591", "\x82\x80\xB0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(ToBytes(c.cp, c.wide), c.bytes);
    EXPECT_EQ(ToWide(c.cp, c.bytes), c.wide);
  }
}

TEST(CodePage, SizesTerminatorsAndErrors) {
  // -1 converts through the NUL and counts it; UTF-8 needs up to three bytes per unit.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac\u20ac", -1, nullptr, 0, nullptr, nullptr), 7);
  char small[4];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac\u20ac", -1, small, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char16_t wide[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide), u"ab");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  struct Bad {
    UINT cp;
    const char* bytes;
    int length;
    DWORD error;
  } bad[] = {
      {CP_UTF8, nullptr, -1, ERROR_INVALID_PARAMETER},
      {CP_UTF8, "a", 0, ERROR_INVALID_PARAMETER},
      {CP_UTF8, "a", -2, ERROR_INVALID_PARAMETER},
      {12345, "a", 1, ERROR_INVALID_PARAMETER},
      {932, "a", 1, ERROR_INVALID_PARAMETER},  // multi-byte pages other than UTF-8 are not offered
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.cp);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(b.cp, 0, b.bytes, b.length, wide, 8), 0);
    EXPECT_EQ(GetLastError(), b.error);
  }
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_FALSE(IsValidCodePage(12345));
}

TEST(CodePage, IllFormedAndUnmappableInput) {
  EXPECT_EQ(ToWide(CP_UTF8, "a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(ToBytes(CP_UTF8, std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  char16_t wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC0\xAF", 3, wide, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", 3, wide, 4), 1);

  BOOL used = TRUE;
  EXPECT_EQ(ToBytes(1252, u"\u00e9", &used), "\xE9");
  EXPECT_FALSE(used);
  EXPECT_EQ(ToBytes(1252, u"a\u4e2d", &used), "a?");
  EXPECT_TRUE(used);
  char out[4];
  EXPECT_EQ(WideCharToMultiByte(437, 0, u"\u4e2d", 1, out, 4, "#", nullptr), 1);
  EXPECT_EQ(out[0], '#');
}

TEST(CodePage, CharToOemWritesUtf8) {
  char out[16];
  ASSERT_TRUE(CharToOemW(u"\u00c4rger", out));
  EXPECT_EQ(std::string(out), "\xC3\x84rger");
  EXPECT_FALSE(CharToOemW(nullptr, out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
