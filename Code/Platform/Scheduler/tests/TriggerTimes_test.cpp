// The trigger rules as pure functions: when a record next fires after a given time, whether it is well formed,
// and its sentence.
#include <Scheduler/TriggerTimes.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TASK_TRIGGER Trigger(TASK_TRIGGER_TYPE type, WORD y, WORD mo, WORD d, WORD h, WORD mi) {
  TASK_TRIGGER t{};
  t.cbTriggerSize = sizeof(TASK_TRIGGER);
  t.TriggerType = type;
  t.wBeginYear = y;
  t.wBeginMonth = mo;
  t.wBeginDay = d;
  t.wStartHour = h;
  t.wStartMinute = mi;
  return t;
}

TASK_TRIGGER Daily(WORD every) {
  TASK_TRIGGER t = Trigger(TASK_TIME_TRIGGER_DAILY, 2024, 3, 1, 14, 5);
  t.Type.Daily.DaysInterval = every;
  return t;
}

TASK_TRIGGER Weekly(WORD every, WORD days) {
  TASK_TRIGGER t = Trigger(TASK_TIME_TRIGGER_WEEKLY, 2024, 3, 1, 9, 30);  // a Friday
  t.Type.Weekly.WeeksInterval = every;
  t.Type.Weekly.rgfDaysOfTheWeek = days;
  return t;
}

TASK_TRIGGER MonthlyDate(DWORD days, WORD months) {
  TASK_TRIGGER t = Trigger(TASK_TIME_TRIGGER_MONTHLYDATE, 2024, 1, 1, 2, 0);
  t.Type.MonthlyDate.rgfDays = days;
  t.Type.MonthlyDate.rgfMonths = months;
  return t;
}

TASK_TRIGGER MonthlyDow(WORD week, WORD days, WORD months) {
  TASK_TRIGGER t = Trigger(TASK_TIME_TRIGGER_MONTHLYDOW, 2024, 1, 1, 23, 59);
  t.Type.MonthlyDOW.wWhichWeek = week;
  t.Type.MonthlyDOW.rgfDaysOfTheWeek = days;
  t.Type.MonthlyDOW.rgfMonths = months;
  return t;
}

TASK_TRIGGER With(TASK_TRIGGER t, DWORD flags, WORD endY = 0, WORD endM = 0, WORD endD = 0) {
  t.rgFlags = flags;
  t.wEndYear = endY;
  t.wEndMonth = endM;
  t.wEndDay = endD;
  return t;
}

TASK_TRIGGER Repeating(TASK_TRIGGER t, DWORD interval, DWORD duration) {
  t.MinutesInterval = interval;
  t.MinutesDuration = duration;
  return t;
}

SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s = 0) {
  SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  return t;
}

std::string Text(const SYSTEMTIME& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return text;
}

struct NextCase {
  const char* what;
  TASK_TRIGGER trigger;
  SYSTEMTIME after;
  const char* next;  // null: never again
};

TEST(TriggerTimes, NextRunTable) {
  const NextCase cases[] = {
      {"once, before", Trigger(TASK_TIME_TRIGGER_ONCE, 2024, 3, 1, 14, 5), At(2024, 3, 1, 14, 4, 59), "2024-03-01 14:05"},
      {"once, in its minute", Trigger(TASK_TIME_TRIGGER_ONCE, 2024, 3, 1, 14, 5), At(2024, 3, 1, 14, 5), nullptr},
      {"once, long before", Trigger(TASK_TIME_TRIGGER_ONCE, 2024, 3, 1, 14, 5), At(2020, 1, 1, 0, 0), "2024-03-01 14:05"},
      {"daily, same day later", Daily(1), At(2024, 3, 1, 15, 0), "2024-03-02 14:05"},
      {"daily, before begin", Daily(1), At(2024, 2, 1, 15, 0), "2024-03-01 14:05"},
      {"every 3 days", Daily(3), At(2024, 3, 2, 0, 0), "2024-03-04 14:05"},
      {"every 3 days across February", Daily(3), At(2024, 2, 28, 0, 0), "2024-03-01 14:05"},
      {"daily past the end date", With(Daily(1), TASK_TRIGGER_FLAG_HAS_END_DATE, 2024, 3, 5), At(2024, 3, 5, 14, 5),
       nullptr},
      {"daily on its end date", With(Daily(1), TASK_TRIGGER_FLAG_HAS_END_DATE, 2024, 3, 5), At(2024, 3, 5, 14, 0),
       "2024-03-05 14:05"},
      {"disabled", With(Daily(1), TASK_TRIGGER_FLAG_DISABLED), At(2024, 3, 1, 0, 0), nullptr},
      {"weekly Mon+Wed from a Friday", Weekly(1, TASK_MONDAY | TASK_WEDNESDAY), At(2024, 3, 1, 10, 0),
       "2024-03-04 09:30"},
      {"every 2 weeks, Monday, skips a week", Weekly(2, TASK_MONDAY), At(2024, 3, 1, 10, 0), "2024-03-11 09:30"},
      {"every 2 weeks, Friday of the first week", Weekly(2, TASK_FRIDAY), At(2024, 3, 1, 9, 0), "2024-03-01 09:30"},
      {"monthly on the 31st skips short months", MonthlyDate(1u << 30, 0xFFF), At(2024, 4, 1, 0, 0),
       "2024-05-31 02:00"},
      {"monthly on the 29th of February only", MonthlyDate(1u << 28, 0x2), At(2024, 3, 1, 0, 0), "2028-02-29 02:00"},
      {"first Monday of every month", MonthlyDow(TASK_FIRST_WEEK, TASK_MONDAY, 0xFFF), At(2024, 3, 5, 0, 0),
       "2024-04-01 23:59"},
      {"last Sunday of March and October", MonthlyDow(TASK_LAST_WEEK, TASK_SUNDAY, 0x4 | 0x200),
       At(2024, 3, 1, 0, 0), "2024-03-31 23:59"},
      {"fourth Friday of December", MonthlyDow(TASK_FOURTH_WEEK, TASK_FRIDAY, TASK_DECEMBER), At(2024, 1, 1, 0, 0),
       "2024-12-27 23:59"},
      {"repeats every 10 minutes for an hour", Repeating(Daily(1), 10, 60), At(2024, 3, 2, 14, 20), "2024-03-02 14:25"},
      {"repetition over", Repeating(Daily(1), 10, 60), At(2024, 3, 2, 15, 0), "2024-03-03 14:05"},
      {"repetition across midnight", Repeating(Trigger(TASK_TIME_TRIGGER_ONCE, 2024, 3, 1, 23, 50), 15, 60),
       At(2024, 3, 2, 0, 10), "2024-03-02 00:20"},
      {"event trigger has no time", Trigger(TASK_EVENT_TRIGGER_AT_LOGON, 2024, 3, 1, 0, 0), At(2024, 1, 1, 0, 0),
       nullptr},
      {"invalid record", Daily(0), At(2024, 1, 1, 0, 0), nullptr},
  };
  for (const NextCase& c : cases) {
    SCOPED_TRACE(c.what);
    SYSTEMTIME next{};
    const bool found = CvNextTriggerRun(c.trigger, c.after, &next);
    ASSERT_EQ(c.next != nullptr, found);
    if (found) {
      EXPECT_EQ(c.next, Text(next));
    }
  }
}

TEST(TriggerTimes, ValidityTable) {
  TASK_TRIGGER small = Daily(1);
  small.cbTriggerSize = sizeof(TASK_TRIGGER) - 4;
  TASK_TRIGGER badDate = Trigger(TASK_TIME_TRIGGER_ONCE, 2023, 2, 29, 0, 0);
  TASK_TRIGGER badTime = Trigger(TASK_TIME_TRIGGER_ONCE, 2024, 2, 29, 24, 0);
  const struct {
    const char* what;
    TASK_TRIGGER trigger;
    bool valid;
  } cases[] = {
      {"daily", Daily(1), true},
      {"size", small, false},
      {"no February 29 in 2023", badDate, false},
      {"hour 24", badTime, false},
      {"daily interval 0", Daily(0), false},
      {"weekly without days", Weekly(1, 0), false},
      {"weekly with an eighth day", Weekly(1, 0x80), false},
      {"monthly without months", MonthlyDate(1, 0), false},
      {"fifth week is the last", MonthlyDow(TASK_LAST_WEEK, TASK_MONDAY, 1), true},
      {"sixth week", MonthlyDow(6, TASK_MONDAY, 1), false},
      {"end before begin", With(Daily(1), TASK_TRIGGER_FLAG_HAS_END_DATE, 2024, 2, 1), false},
      {"interval longer than duration", Repeating(Daily(1), 30, 10), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.valid, CvIsValidTrigger(c.trigger));
  }
}

TEST(TriggerTimes, SentenceTable) {
  const struct {
    TASK_TRIGGER trigger;
    const char16_t* text;
  } cases[] = {
      {Daily(1), u"At 14:05 every day, starting 3/1/2024"},
      {Daily(3), u"At 14:05 every 3 days, starting 3/1/2024"},
      {Trigger(TASK_TIME_TRIGGER_ONCE, 2024, 12, 24, 7, 0), u"At 07:00 on 12/24/2024"},
      {Weekly(1, TASK_MONDAY | TASK_FRIDAY), u"At 09:30 every Mon, Fri of every week, starting 3/1/2024"},
      {Weekly(2, 0x7F), u"At 09:30 every day of every 2 weeks, starting 3/1/2024"},
      {MonthlyDate(1 | (1u << 14), 0x1 | 0x40), u"At 02:00 on day 1, 15 of Jan, Jul, starting 1/1/2024"},
      {MonthlyDow(TASK_LAST_WEEK, TASK_SUNDAY, 0xFFF), u"At 23:59 on the last Sun of every month, starting 1/1/2024"},
      {Repeating(Daily(1), 10, 60), u"At 14:05 every day, every 10 minutes for 60 minutes, starting 3/1/2024"},
      {With(Daily(2), TASK_TRIGGER_FLAG_HAS_END_DATE | TASK_TRIGGER_FLAG_DISABLED, 2024, 4, 1),
       u"At 14:05 every 2 days, starting 3/1/2024, ending 4/1/2024 (disabled)"},
      {Trigger(TASK_EVENT_TRIGGER_AT_SYSTEMSTART, 2024, 3, 1, 0, 0), u"At system startup"},
      {Daily(0), u"Trigger not set"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::u16string(c.text), CvTriggerString(c.trigger));
}

}  // namespace
