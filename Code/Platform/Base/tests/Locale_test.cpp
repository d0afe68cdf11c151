#include <Base/Errors.h>
#include <Base/Locale.h>
#include <Base/StateRoot.h>
#include <Base/WideString.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr LCID kEnUs = 0x0409, kDeDe = 0x0407, kFrFr = 0x040C, kJaJp = 0x0411, kEnGb = 0x0809;

// Sets $LANG for one test and restores it afterwards; defaults never come from the real machine state.
class LocaleTest : public testing::Test {
 protected:
  CvTempStateRoot root_;
  void SetUp() override {
    const char* lang = std::getenv("LANG");
    hadLang_ = lang != nullptr;
    if (lang) saved_ = lang;
  }
  void TearDown() override {
    if (hadLang_) setenv("LANG", saved_.c_str(), 1);
    else unsetenv("LANG");
  }

 private:
  bool hadLang_ = false;
  std::string saved_;
};

std::u16string Info(LCID lcid, LCTYPE type) {
  int n = GetLocaleInfoW(lcid, type, nullptr, 0);
  EXPECT_GT(n, 0);
  std::u16string out(n, u'\0');
  EXPECT_EQ(GetLocaleInfoW(lcid, type, out.data(), n), n);
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
  SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  return t;
}

std::u16string Date(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char16_t* picture) {
  char16_t buf[128];
  int n = GetDateFormatW(lcid, flags, &t, picture, buf, 128);
  return n ? std::u16string(buf) : u"<error>";
}

std::u16string Time(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char16_t* picture) {
  char16_t buf[128];
  int n = GetTimeFormatW(lcid, flags, &t, picture, buf, 128);
  return n ? std::u16string(buf) : u"<error>";
}

}  // namespace

TEST_F(LocaleTest, DefaultsFollowLangAndResolve) {
  struct Case {
    const char* lang;
    LCID expected;
  } cases[] = {
      {"de_DE.UTF-8", kDeDe}, {"fr_FR@euro", kFrFr}, {"en_GB", kEnGb}, {"de", kDeDe},
      {"C", kEnUs},           {"C.UTF-8", kEnUs},    {"", kEnUs},       {"xx_YY", kEnUs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(GetUserDefaultLCID(), c.expected);
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_USER_DEFAULT), c.expected);
    EXPECT_EQ(ConvertDefaultLocale(LOCALE_SYSTEM_DEFAULT), c.expected);
  }
  unsetenv("LANG");
  EXPECT_EQ(GetUserDefaultLCID(), kEnUs);
  EXPECT_EQ(ConvertDefaultLocale(0x07), kDeDe);  // language only
  EXPECT_EQ(ConvertDefaultLocale(0x09), kEnUs);
  EXPECT_EQ(ConvertDefaultLocale(kEnGb), kEnGb);
  EXPECT_EQ(CvIcuLocaleOf(kDeDe), "de_DE");
  EXPECT_EQ(CvIcuLocaleOf(0x7777), "");
}

TEST_F(LocaleTest, ThreadLocaleIsPerThread) {
  unsetenv("LANG");
  EXPECT_EQ(GetThreadLocale(), kEnUs);
  EXPECT_TRUE(SetThreadLocale(kDeDe));
  EXPECT_EQ(GetThreadLocale(), kDeDe);
  LCID other = 0;
  std::thread([&] { other = GetThreadLocale(); }).join();
  EXPECT_EQ(other, kEnUs);
  EXPECT_FALSE(SetThreadLocale(0x7777));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(SetThreadLocale(kEnUs));
}

TEST_F(LocaleTest, NamesRoundTrip) {
  char16_t name[LOCALE_NAME_MAX_LENGTH];
  EXPECT_EQ(LCIDToLocaleName(kDeDe, name, LOCALE_NAME_MAX_LENGTH, 0), 6);
  EXPECT_EQ(std::u16string(name), u"de-DE");
  EXPECT_EQ(LocaleNameToLCID(u"fr-FR", 0), kFrFr);
  EXPECT_EQ(LocaleNameToLCID(u"", 0), LOCALE_INVARIANT);
  EXPECT_EQ(LCIDToLocaleName(kDeDe, name, 3, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(LocaleTest, LocaleInformation) {
  struct Case {
    LCID lcid;
    LCTYPE type;
    std::u16string expected;
  } cases[] = {
      {kEnUs, LOCALE_SNAME, u"en-US"},
      {kEnUs, LOCALE_SSHORTDATE, u"M/d/yyyy"},
      {kEnUs, LOCALE_STIMEFORMAT, u"h:mm:ss tt"},
      {kEnUs, LOCALE_STIME, u":"},
      {kEnUs, LOCALE_SDATE, u"/"},
      {kEnUs, LOCALE_SDECIMAL, u"."},
      {kEnUs, LOCALE_STHOUSAND, u","},
      {kEnUs, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
      {kEnUs, LOCALE_IDEFAULTCODEPAGE, u"437"},
      {kEnUs, LOCALE_SABBREVLANGNAME, u"ENU"},
      {kEnUs, LOCALE_SLONGDATE, u"dddd, MMMM d, yyyy"},
      {kDeDe, LOCALE_SSHORTDATE, u"dd.MM.yyyy"},
      {kDeDe, LOCALE_STIMEFORMAT, u"HH:mm:ss"},
      {kDeDe, LOCALE_SDECIMAL, u","},
      {kDeDe, LOCALE_STHOUSAND, u"."},
      {kDeDe, LOCALE_SABBREVLANGNAME, u"DEU"},
      {kDeDe, LOCALE_IDEFAULTCODEPAGE, u"850"},
      {kFrFr, LOCALE_SSHORTDATE, u"dd/MM/yyyy"},
      {kFrFr, LOCALE_SABBREVLANGNAME, u"FRA"},
      {kJaJp, LOCALE_SSHORTDATE, u"yyyy/MM/dd"},
      {kJaJp, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
      {0x0439, LOCALE_SABBREVLANGNAME, u"HIN"},  // not in the table: ISO 639-2 in capitals
      {0x0439, LOCALE_IDEFAULTANSICODEPAGE, u"0"},
      {LOCALE_INVARIANT, LOCALE_SSHORTDATE, u"MM/dd/yyyy"},
      {LOCALE_INVARIANT, LOCALE_STIMEFORMAT, u"HH:mm:ss"},
      {LOCALE_INVARIANT, LOCALE_SNAME, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lcid) + "/" + std::to_string(c.type));
    EXPECT_EQ(Info(c.lcid, c.type), c.expected);
  }

  DWORD number = 0;
  EXPECT_EQ(GetLocaleInfoW(kDeDe, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&number), 2),
            2);
  EXPECT_EQ(number, 1252u);
  char16_t small[2];
  EXPECT_EQ(GetLocaleInfoW(kEnUs, LOCALE_SSHORTDATE, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfoW(0x7777, LOCALE_SNAME, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLocaleInfoW(kEnUs, 0x7FFF, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);

  CvLocaleFormats f = CvGetLocaleFormats(kEnUs);
  EXPECT_TRUE(f.known);
  EXPECT_EQ(f.decimal, u".");
  EXPECT_EQ(f.thousand, u",");
  EXPECT_EQ(f.shortDate, u"M/d/yyyy");
  EXPECT_EQ(f.longTime, u"h:mm:ss tt");
  EXPECT_EQ(f.am, u"AM");
  CvLocaleFormats unknown = CvGetLocaleFormats(0x7777);
  EXPECT_FALSE(unknown.known);
  EXPECT_EQ(unknown.shortDate, u"MM/dd/yyyy");
}

TEST_F(LocaleTest, DateAndTimePictures) {
  SYSTEMTIME t = At(2024, 3, 5, 14, 7, 9);  // a Tuesday
  SYSTEMTIME midnight = At(2024, 3, 5, 0, 0, 0);
  struct Case {
    std::u16string actual;
    std::u16string expected;
  } cases[] = {
      {Date(kEnUs, 0, t, nullptr), u"3/5/2024"},
      {Date(kEnUs, DATE_LONGDATE, t, nullptr), u"Tuesday, March 5, 2024"},
      {Date(kEnUs, 0, t, u"dd.MM.yy ddd MMM"), u"05.03.24 Tue Mar"},
      {Date(kEnUs, 0, t, u"'day' d 'o''clock' yyyy"), u"day 5 o'clock 2024"},
      {Date(kDeDe, 0, t, nullptr), u"05.03.2024"},
      {Date(kDeDe, 0, t, u"dddd, d. MMMM"), u"Dienstag, 5. M\u00e4rz"},
      {Date(LOCALE_INVARIANT, 0, t, nullptr), u"03/05/2024"},
      {Time(kEnUs, 0, t, nullptr), u"2:07:09 PM"},
      {Time(kEnUs, 0, midnight, nullptr), u"12:00:00 AM"},
      {Time(kEnUs, TIME_NOSECONDS, t, nullptr), u"2:07 PM"},
      {Time(kEnUs, TIME_NOTIMEMARKER, t, nullptr), u"2:07:09"},
      {Time(kEnUs, TIME_FORCE24HOURFORMAT, t, nullptr), u"14:07:09"},
      {Time(kEnUs, 0, t, u"hh'h'mm t"), u"02h07 P"},
      {Time(kDeDe, 0, t, nullptr), u"14:07:09"},
      {Time(LOCALE_INVARIANT, 0, midnight, nullptr), u"00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    EXPECT_EQ(c.actual, c.expected);
  }

  EXPECT_EQ(GetDateFormatW(kEnUs, 0, &t, u"yyyy", nullptr, 0), 5);
  char16_t small[3];
  EXPECT_EQ(GetDateFormatW(kEnUs, 0, &t, u"yyyy", small, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SYSTEMTIME bad = At(2023, 2, 29, 25, 0, 0);
  EXPECT_EQ(GetDateFormatW(kEnUs, 0, &bad, nullptr, small, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetTimeFormatW(kEnUs, 0, &bad, nullptr, small, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetDateFormatW(kEnUs, DATE_LONGDATE, &t, u"d", small, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_GT(GetDateFormatW(kEnUs, 0, nullptr, nullptr, nullptr, 0), 0);  // the current date
}
