#include <Ccl/CcDate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

DATE Date(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
  DATE value = 0;
  EXPECT_TRUE(CvSystemTimeToDate(Time(year, month, day, hour, minute, second), &value));
  return value;
}

// A yearly rule: month, weekday (0 Sunday), occurrence (5: last), hour.
SYSTEMTIME Rule(WORD month, WORD weekday, WORD occurrence, WORD hour) {
  SYSTEMTIME t{};
  t.wMonth = month;
  t.wDayOfWeek = weekday;
  t.wDay = occurrence;
  t.wHour = hour;
  return t;
}

// Daylight from the second Sunday of March 2:00 to the first Sunday of November 2:00, five hours west of UTC.
TIME_ZONE_INFORMATION Northern() {
  TIME_ZONE_INFORMATION zone{};
  zone.Bias = 300;
  zone.DaylightBias = -60;
  zone.DaylightDate = Rule(3, 0, 2, 2);
  zone.StandardDate = Rule(11, 0, 1, 2);
  return zone;
}

// Daylight from the first Sunday of October 2:00 to the first Sunday of April 3:00, ten hours east of UTC.
TIME_ZONE_INFORMATION Southern() {
  TIME_ZONE_INFORMATION zone{};
  zone.Bias = -600;
  zone.DaylightBias = -60;
  zone.DaylightDate = Rule(10, 0, 1, 2);
  zone.StandardDate = Rule(4, 0, 1, 3);
  return zone;
}

std::u16string Invariant(DATE value) { return CcDate(value).Format(0, LOCALE_INVARIANT).str(); }

TEST(Date, InvariantFormats) {
  CcDate date(Date(2026, 3, 8, 14, 5, 9));
  EXPECT_EQ(date.Format(0, LOCALE_INVARIANT).str(), u"2026-03-08 14:05:09");
  EXPECT_EQ(date.Format(CcDate::kNoTime, LOCALE_INVARIANT).str(), u"2026-03-08");
  EXPECT_EQ(date.Format(CcDate::kNoDate, LOCALE_INVARIANT).str(), u"14:05:09");
  EXPECT_EQ(date.Format(CcDate::kNoDate | CcDate::kNoTime, LOCALE_INVARIANT).str(), u"");
  CcDate bad(Date(2026, 3, 8));
  bad.SetStatus(CcDate::invalid);
  EXPECT_EQ(bad.Format(0, LOCALE_INVARIANT).str(), u" ");
  EXPECT_FALSE(date.Format(0, 0x0409).IsEmpty());
}

TEST(Date, YearlyRulesResolveInTheYear) {
  struct Case {
    SYSTEMTIME rule;
    WORD year;
    WORD month, day;
  } cases[] = {
      {Rule(3, 0, 2, 2), 2026, 3, 8},   {Rule(11, 0, 1, 2), 2026, 11, 1}, {Rule(2, 0, 5, 0), 2026, 2, 22},
      {Rule(3, 0, 5, 0), 2026, 3, 29},  {Rule(10, 0, 5, 3), 2026, 10, 25}, {Rule(3, 0, 2, 2), 2027, 3, 14},
      {Rule(2, 0, 5, 0), 2032, 2, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    SYSTEMTIME resolved = CcResolveTransition(c.rule, c.year);
    EXPECT_EQ(resolved.wYear, c.year);
    EXPECT_EQ(resolved.wMonth, c.month);
    EXPECT_EQ(resolved.wDay, c.day);
    EXPECT_EQ(resolved.wDayOfWeek, c.rule.wDayOfWeek);
    EXPECT_EQ(resolved.wHour, c.rule.wHour);
  }
  SYSTEMTIME absolute = Time(2026, 5, 5, 1);
  EXPECT_EQ(CcResolveTransition(absolute, 2030).wYear, 2026);
}

TEST(Date, DaylightSavingAtLocalTimes) {
  struct Case {
    const char* zoneName;
    TIME_ZONE_INFORMATION zone;
    SYSTEMTIME local;
    bool daylight;
  } cases[] = {
      {"north", Northern(), Time(2026, 1, 15, 12), false},  {"north", Northern(), Time(2026, 7, 1, 12), true},
      {"north", Northern(), Time(2026, 3, 8, 2), false},    {"north", Northern(), Time(2026, 3, 8, 2, 0, 1), true},
      {"north", Northern(), Time(2026, 11, 1, 1, 59, 59), true}, {"north", Northern(), Time(2026, 11, 1, 2), false},
      {"south", Southern(), Time(2026, 1, 15, 12), true},   {"south", Southern(), Time(2026, 7, 1, 12), false},
      {"south", Southern(), Time(2026, 4, 5, 3), true},     {"south", Southern(), Time(2026, 4, 5, 3, 0, 1), false},
      {"south", Southern(), Time(2026, 10, 4, 2), true},    {"south", Southern(), Time(2026, 10, 4, 1, 59, 59), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoneName << " " << c.local.wMonth << "-" << c.local.wDay << " "
                                    << c.local.wHour << ":" << c.local.wSecond);
    EXPECT_EQ(CcIsDaylightTime(c.local, c.zone), c.daylight);
  }
  TIME_ZONE_INFORMATION none = Northern();
  none.DaylightDate.wMonth = 0;
  EXPECT_FALSE(CcIsDaylightTime(Time(2026, 7, 1), none));
}

TEST(Date, LocalToUtcUsesTheRuleOfTheDate) {
  struct Case {
    DATE local;
    LONG bias;
    const char16_t* utc;
  } cases[] = {
      {Date(2026, 1, 15, 12), 300, u"2026-01-15 17:00:00"},
      {Date(2026, 7, 1, 12), 240, u"2026-07-01 16:00:00"},
      {Date(2026, 3, 8, 3, 30), 240, u"2026-03-08 07:30:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CcGetTimeZoneBias(c.local, Northern()), c.bias);
    CcDate date(c.local);
    date.LocalToUtc(Northern());
    EXPECT_EQ(Invariant(date), c.utc);
  }
}

// A UTC instant is placed against the transitions as instants, not against their wall-clock times: the hour
// after each change shows the time the clock showed.
TEST(Date, UtcToLocalAroundTheChanges) {
  struct Case {
    const char* zoneName;
    TIME_ZONE_INFORMATION zone;
    DATE utc;
    const char16_t* local;
  } cases[] = {
      {"north", Northern(), Date(2026, 3, 8, 6, 59, 59), u"2026-03-08 01:59:59"},
      {"north", Northern(), Date(2026, 3, 8, 7, 0, 1), u"2026-03-08 03:00:01"},
      {"north", Northern(), Date(2026, 11, 1, 5, 30), u"2026-11-01 01:30:00"},
      {"north", Northern(), Date(2026, 11, 1, 6, 30), u"2026-11-01 01:30:00"},
      {"north", Northern(), Date(2026, 7, 1, 16), u"2026-07-01 12:00:00"},
      {"north", Northern(), Date(2026, 1, 15, 17), u"2026-01-15 12:00:00"},
      {"south", Southern(), Date(2026, 4, 4, 15, 30), u"2026-04-05 02:30:00"},
      {"south", Southern(), Date(2026, 4, 4, 16, 30), u"2026-04-05 02:30:00"},
      {"south", Southern(), Date(2026, 10, 3, 15, 59, 59), u"2026-10-04 01:59:59"},
      {"south", Southern(), Date(2026, 10, 3, 16, 0, 1), u"2026-10-04 03:00:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoneName << " " << std::string(c.local, c.local + 19));
    CcDate date(c.utc);
    date.UtcToLocal(c.zone);
    EXPECT_EQ(Invariant(date), c.local);
  }
}

TEST(Date, CurrentZone) {
  TIME_ZONE_INFORMATION zone;
  ASSERT_NE(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
  DATE summer = Date(2026, 7, 1, 12);
  EXPECT_EQ(CcGetTimeZoneBias(summer), CcGetTimeZoneBias(summer, zone));
  CcDate date(summer);
  ASSERT_TRUE(date.LocalToUtc());
  ASSERT_TRUE(date.UtcToLocal());
  EXPECT_NEAR(date.GetValue(), summer, 1e-9);
}

}  // namespace
