#include <Base/Time.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kNorth = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kSouth = "AEST-10AEDT,M10.1.0,M4.1.0/3";

SYSTEMTIME At(int y, int mo, int d, int h, int mi) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y), st.wMonth = static_cast<WORD>(mo), st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h), st.wMinute = static_cast<WORD>(mi);
  return st;
}

std::string Text(const SYSTEMTIME& st) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond, st.wMilliseconds);
  return buf;
}

uint64_t Value(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }

// Sets $TZ for one test and restores it (and the clock hooks) afterwards.
class TimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz, hadTz_ = true;
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    CvFreezeClockForTests(false);
    CvSetClockOffsetForTests(0);
  }
  static TIME_ZONE_INFORMATION Zone(const char* rule) {
    setenv("TZ", rule, 1);
    TIME_ZONE_INFORMATION tz{};
    EXPECT_NE(GetTimeZoneInformation(&tz), TIME_ZONE_ID_INVALID);
    return tz;
  }
  // Freezes the clocks at the given UTC moment.
  static void Now(const SYSTEMTIME& universal) {
    CvFreezeClockForTests(true);
    CvSetClockOffsetForTests(0);
    FILETIME real{}, target{};
    GetSystemTimeAsFileTime(&real);
    ASSERT_TRUE(SystemTimeToFileTime(&universal, &target));
    CvSetClockOffsetForTests(static_cast<int64_t>(Value(target) - Value(real)));
  }

 private:
  std::string saved_;
  bool hadTz_ = false;
};

}  // namespace

TEST_F(TimeZoneTest, RulesBecomeZoneInformation) {
  struct Case {
    const char* rule;
    LONG bias, daylightBias;
    std::u16string standardName, daylightName;
    WORD daylightMonth, daylightWeek, daylightHour, standardMonth, standardWeek, standardHour, standardMinute;
  } cases[] = {
      {kNorth, -60, -60, u"CET", u"CEST", 3, 5, 2, 10, 5, 3, 0},
      {kSouth, -600, -60, u"AEST", u"AEDT", 10, 1, 2, 4, 1, 3, 0},
      {"EST5EDT", 300, -60, u"EST", u"EDT", 3, 2, 2, 11, 1, 2, 0},
      {"<-0330>3:30<-0230>,M3.2.0/2:30,M11.1.0/1:45", 210, -60, u"-0330", u"-0230", 3, 2, 2, 11, 1, 1, 45},
      {"UTC0", 0, 0, u"UTC", u"UTC", 0, 0, 0, 0, 0, 0, 0},
      {"<+0530>-5:30", -330, 0, u"+0530", u"+0530", 0, 0, 0, 0, 0, 0, 0},
      {"", 0, 0, u"UTC", u"UTC", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    TIME_ZONE_INFORMATION tz = Zone(c.rule);
    EXPECT_EQ(tz.Bias, c.bias);
    EXPECT_EQ(tz.DaylightBias, c.daylightBias);
    EXPECT_EQ(tz.StandardBias, 0);
    EXPECT_EQ(std::u16string(tz.StandardName), c.standardName);
    EXPECT_EQ(std::u16string(tz.DaylightName), c.daylightName);
    EXPECT_EQ(tz.DaylightDate.wMonth, c.daylightMonth);
    EXPECT_EQ(tz.DaylightDate.wDay, c.daylightWeek);
    EXPECT_EQ(tz.DaylightDate.wDayOfWeek, 0);
    EXPECT_EQ(tz.DaylightDate.wHour, c.daylightHour);
    EXPECT_EQ(tz.StandardDate.wMonth, c.standardMonth);
    EXPECT_EQ(tz.StandardDate.wDay, c.standardWeek);
    EXPECT_EQ(tz.StandardDate.wHour, c.standardHour);
    EXPECT_EQ(tz.StandardDate.wMinute, c.standardMinute);
    EXPECT_EQ(tz.DaylightDate.wYear, 0);
  }
}

TEST_F(TimeZoneTest, ZoneFilesAreReadThroughTheirRule) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no zone files";
  TIME_ZONE_INFORMATION tz = Zone("Europe/Berlin");
  EXPECT_EQ(tz.Bias, -60);
  EXPECT_EQ(tz.DaylightBias, -60);
  EXPECT_EQ(tz.DaylightDate.wMonth, 3);
  EXPECT_EQ(tz.StandardDate.wMonth, 10);
  EXPECT_EQ(std::u16string(tz.StandardName), u"CET");
  tz = Zone(":Europe/Berlin");
  EXPECT_EQ(tz.Bias, -60);
}

TEST_F(TimeZoneTest, ConversionsFollowTheRuleOfTheConvertedDate) {
  struct Case {
    const char* rule;
    SYSTEMTIME universal, local;
    bool fromUniversal, fromLocal;  // which directions hold for this pair
  } cases[] = {
      {kNorth, At(2024, 1, 15, 12, 0), At(2024, 1, 15, 13, 0), true, true},
      {kNorth, At(2024, 7, 1, 12, 0), At(2024, 7, 1, 14, 0), true, true},
      {kNorth, At(2024, 3, 31, 0, 59), At(2024, 3, 31, 1, 59), true, true},
      {kNorth, At(2024, 3, 31, 1, 0), At(2024, 3, 31, 3, 0), true, true},
      {kNorth, At(2024, 3, 31, 0, 30), At(2024, 3, 31, 2, 30), false, true},  // skipped hour: daylight
      {kNorth, At(2024, 10, 27, 0, 30), At(2024, 10, 27, 2, 30), true, false},  // first 02:30 (daylight)
      {kNorth, At(2024, 10, 27, 1, 30), At(2024, 10, 27, 2, 30), true, true},   // repeated hour: standard
      {kNorth, At(2024, 10, 26, 23, 59), At(2024, 10, 27, 1, 59), true, true},
      {kNorth, At(1999, 12, 31, 23, 30), At(2000, 1, 1, 0, 30), true, true},
      {kSouth, At(2024, 1, 15, 0, 0), At(2024, 1, 15, 11, 0), true, true},
      {kSouth, At(2024, 7, 1, 0, 0), At(2024, 7, 1, 10, 0), true, true},
      {kSouth, At(2024, 12, 31, 14, 0), At(2025, 1, 1, 1, 0), true, true},
      {kSouth, At(2024, 4, 6, 15, 30), At(2024, 4, 7, 2, 30), true, false},  // first 02:30 (daylight)
      {kSouth, At(2024, 4, 6, 16, 30), At(2024, 4, 7, 2, 30), true, true},   // repeated hour: standard
      {kSouth, At(2024, 4, 6, 14, 59), At(2024, 4, 7, 1, 59), true, true},
      {kSouth, At(2024, 10, 5, 15, 59), At(2024, 10, 6, 1, 59), true, true},
      {kSouth, At(2024, 10, 5, 16, 0), At(2024, 10, 6, 3, 0), true, true},
      {kSouth, At(2024, 10, 5, 15, 30), At(2024, 10, 6, 2, 30), false, true},  // skipped hour: daylight
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + Text(c.universal) + " / " + Text(c.local));
    TIME_ZONE_INFORMATION tz = Zone(c.rule);
    SYSTEMTIME out{};
    if (c.fromUniversal) {
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tz, &c.universal, &out));
      EXPECT_EQ(Text(out), Text(c.local));
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.universal, &out));  // current zone
      EXPECT_EQ(Text(out), Text(c.local));
    }
    if (c.fromLocal) {
      ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&tz, &c.local, &out));
      EXPECT_EQ(Text(out), Text(c.universal));
    }
  }
}

TEST_F(TimeZoneTest, BadArgumentsAreRefused) {
  TIME_ZONE_INFORMATION tz = Zone(kNorth);
  SYSTEMTIME bad = At(2024, 2, 30, 0, 0), out{};
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&tz, &bad, &out));
  EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(&tz, &bad, &out));
  tz.DaylightDate.wDay = 6;  // occurrence beyond "last"
  SYSTEMTIME good = At(2024, 2, 1, 0, 0);
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&tz, &good, &out));
}

TEST_F(TimeZoneTest, LocalFileTimesUseTheBiasInForceNow) {
  setenv("TZ", kNorth, 1);
  const SYSTEMTIME winter = At(2024, 1, 10, 12, 0), summer = At(2024, 7, 10, 12, 0);
  FILETIME utcWinter{}, local{}, back{};
  ASSERT_TRUE(SystemTimeToFileTime(&winter, &utcWinter));
  const uint64_t hour = 36000000000ull;
  struct Case {
    SYSTEMTIME now;
    uint64_t shift;
    DWORD id;
  } cases[] = {{winter, hour, TIME_ZONE_ID_STANDARD}, {summer, 2 * hour, TIME_ZONE_ID_DAYLIGHT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.now));
    Now(c.now);
    TIME_ZONE_INFORMATION tz{};
    EXPECT_EQ(GetTimeZoneInformation(&tz), c.id);
    ASSERT_TRUE(FileTimeToLocalFileTime(&utcWinter, &local));
    EXPECT_EQ(Value(local) - Value(utcWinter), c.shift);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Value(back), Value(utcWinter));
    SYSTEMTIME localNow{};
    GetLocalTime(&localNow);
    FILETIME ftLocalNow{}, ftNow{};
    ASSERT_TRUE(SystemTimeToFileTime(&localNow, &ftLocalNow));
    ASSERT_TRUE(SystemTimeToFileTime(&c.now, &ftNow));
    EXPECT_EQ(Value(ftLocalNow) - Value(ftNow), c.shift);
  }
  FILETIME zero{0, 0};
  EXPECT_FALSE(LocalFileTimeToFileTime(&zero, &back));  // before 1601 in UTC
}
