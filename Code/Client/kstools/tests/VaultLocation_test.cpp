// The vault location text: what hand-typed and written texts read as, and written texts reading back.
#include <KsTools/KsToolsVaultLocation.h>

#include <Com/OleAuto.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::u16string Take(BSTR text) {
  std::u16string copy = text ? std::u16string(text, SysStringLen(text)) : u"(null)";
  SysFreeString(text);
  return copy;
}

DATE Moment(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  DATE date = 0;
  SystemTimeToVariantTime(&time, &date);
  return date;
}

TEST(VaultLocationTest, TextsReadAsTheirFields) {
  const DATE noon = Moment(2005, 6, 30, 12, 0, 0) + 500 / 86400000.0;
  const struct Case {
    const char16_t* text;
    int ok;
    std::u16string computer, dataStore, vault, area;
    int noMoment;
    DATE moment;
  } cases[] = {
      {u"D-Projects", 1, u"(null)", u"Projects", u"(null)", u"(null)", 1, 0},
      {u"S-Projects", 1, u"(null)", u"Projects", u"(null)", u"(null)", 1, 0},
      {u"m=SRV1,d=Projects", 1, u"SRV1", u"Projects", u"(null)", u"(null)", 1, 0},
      {u"M=SRV1,D-Projects", 0, u"", u"", u"", u"", 0, 0},
      {u"D-Big-Data,X-1", 1, u"(null)", u"Big-Data,X-1", u"(null)", u"(null)", 1, 0},
      {u"D-A,D-B", 1, u"(null)", u"A,D-B", u"(null)", u"(null)", 1, 0},
      {u"M-,D-Projects", 1, u"", u"Projects", u"(null)", u"(null)", 1, 0},
      {u"D-Projects,W-0", 1, u"(null)", u"Projects", u"(null)", u"(null)", 0, 0},
      {u"D-Projects,W-2005063012000050", 1, u"(null)", u"Projects", u"(null)", u"(null)", 0, noon},
      {u"P-Archive,s-Plans,M-SRV1,D-Projects", 1, u"SRV1", u"Projects", u"Plans", u"Archive", 1, 0},
      {u"M-SRV1", 0, u"", u"", u"", u"", 0, 0},
      {u"", 0, u"", u"", u"", u"", 0, 0},
      {nullptr, 0, u"", u"", u"", u"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? std::string(c.text, c.text + std::u16string(c.text).size()) : "null");
    BSTR computer = nullptr, dataStore = nullptr, vault = nullptr, area = nullptr;
    int noMoment = -1;
    DATE moment = -1;
    ASSERT_EQ(c.ok, KsParseVaultLocation(c.text, &computer, &dataStore, &vault, &area, &noMoment, &moment));
    if (!c.ok) {
      EXPECT_EQ(nullptr, dataStore);
      EXPECT_EQ(-1, noMoment);
      continue;
    }
    EXPECT_EQ(c.computer, Take(computer));
    EXPECT_EQ(c.dataStore, Take(dataStore));
    EXPECT_EQ(c.vault, Take(vault));
    EXPECT_EQ(c.area, Take(area));
    EXPECT_EQ(c.noMoment, noMoment);
    EXPECT_NEAR(c.moment, moment, 1e-9);
  }
}

TEST(VaultLocationTest, WrittenTextsReadBackToTheSameFields) {
  const DATE moment = Moment(2024, 2, 29, 23, 59, 58) + 0.123456789e-6;
  const struct Case {
    const char16_t *computer, *dataStore, *vault, *area;
    int leaveOut;
    DATE moment;
    std::u16string text;
  } cases[] = {
      {u"SRV1", u"Projects", u"Projects", nullptr, 0, 0, u"M-SRV1,D-Projects,W-0"},
      {nullptr, u"A", u"a", nullptr, 1, 0, u"D-A"},
      {nullptr, nullptr, u"Plans", u"", 0, 0, u"D-Plans,P-,W-0"},
      {u"SRV1", u"Projects", u"Plans", u"Archive", 1, 0, u"M-SRV1,D-Projects,S-Plans,P-Archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    BSTR text = nullptr;
    ASSERT_EQ(1, KsFormatVaultLocation(&text, c.computer, c.dataStore, c.vault, c.area, c.leaveOut, c.moment));
    EXPECT_EQ(c.text, Take(text));
  }
  BSTR text = nullptr;
  EXPECT_EQ(0, KsFormatVaultLocation(&text, u"SRV1", nullptr, nullptr, nullptr, 0, 0));
  EXPECT_EQ(nullptr, text);

  ASSERT_EQ(1, KsFormatVaultLocation(&text, nullptr, u"Projects", nullptr, nullptr, 0, moment));
  const std::u16string written = Take(text);
  EXPECT_EQ(u"D-Projects,W-b", written.substr(0, 14));
  int noMoment = -1;
  DATE read = 0;
  ASSERT_EQ(1, KsParseVaultLocation(written.c_str(), nullptr, nullptr, nullptr, nullptr, &noMoment, &read));
  EXPECT_EQ(0, noMoment);
  EXPECT_EQ(0, std::memcmp(&moment, &read, sizeof moment));  // bit for bit
}

}  // namespace
