#include <Base/Utf.h>

#include <gtest/gtest.h>


TEST(Utf, RoundTripsAndReplacesIllFormedInput) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"Gr\xC3\xBC\xC3\x9F" "e", u"Grüße"},
      {"\xE2\x82\xAC", u"€"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
  }
  EXPECT_EQ(Utf8ToWide(std::string("a\xFF" "b")), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToWide(std::string("\xE2\x82")), u"\uFFFD\uFFFD");
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), u"");
}
