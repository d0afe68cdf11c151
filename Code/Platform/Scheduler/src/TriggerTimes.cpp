// Trigger rules. Times are minutes since 1970-01-01 00:00 in local wall-clock terms: a trigger names a wall-clock
// time, so a day is always 1,440 minutes here whatever the zone's daylight rules do.
#include <Scheduler/TriggerTimes.h>

#include "CivilDate.h"


#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr int64_t kMinutesPerDay = 1440;
// Far enough for every rule that fires at all (a weekly rule of 52-week steps, February 29 in some month).
constexpr int64_t kSearchDays = 4 * 366 + 7 * 52;

int64_t BeginDay(const TASK_TRIGGER& t) { return DaysFromCivil({t.wBeginYear, t.wBeginMonth, t.wBeginDay}); }
int64_t EndDay(const TASK_TRIGGER& t) { return DaysFromCivil({t.wEndYear, t.wEndMonth, t.wEndDay}); }
bool HasEnd(const TASK_TRIGGER& t) { return (t.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE) != 0; }

bool ValidType(const TASK_TRIGGER& t) {
  switch (t.TriggerType) {
    case TASK_TIME_TRIGGER_ONCE:
      return true;
    case TASK_TIME_TRIGGER_DAILY:
      return t.Type.Daily.DaysInterval >= 1;
    case TASK_TIME_TRIGGER_WEEKLY:
      return t.Type.Weekly.WeeksInterval >= 1 && (t.Type.Weekly.rgfDaysOfTheWeek & 0x7F) != 0 &&
             (t.Type.Weekly.rgfDaysOfTheWeek & ~0x7F) == 0;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
      return (t.Type.MonthlyDate.rgfDays & 0x7FFFFFFF) != 0 && (t.Type.MonthlyDate.rgfDays & 0x80000000) == 0 &&
             (t.Type.MonthlyDate.rgfMonths & 0xFFF) != 0 && (t.Type.MonthlyDate.rgfMonths & ~0xFFF) == 0;
    case TASK_TIME_TRIGGER_MONTHLYDOW:
      return t.Type.MonthlyDOW.wWhichWeek >= TASK_FIRST_WEEK && t.Type.MonthlyDOW.wWhichWeek <= TASK_LAST_WEEK &&
             (t.Type.MonthlyDOW.rgfDaysOfTheWeek & 0x7F) != 0 && (t.Type.MonthlyDOW.rgfDaysOfTheWeek & ~0x7F) == 0 &&
             (t.Type.MonthlyDOW.rgfMonths & 0xFFF) != 0 && (t.Type.MonthlyDOW.rgfMonths & ~0xFFF) == 0;
    case TASK_EVENT_TRIGGER_ON_IDLE:
    case TASK_EVENT_TRIGGER_AT_SYSTEMSTART:
    case TASK_EVENT_TRIGGER_AT_LOGON:
      return true;
  }
  return false;
}

bool InMonth(WORD months, int month) { return (months & (1u << (month - 1))) != 0; }

bool FiresOn(const TASK_TRIGGER& t, int64_t day) {
  const int64_t begin = BeginDay(t);
  if (day < begin || (HasEnd(t) && day > EndDay(t))) return false;
  const CivilDate date = CivilFromDays(day);
  const int weekday = WeekdayOfDays(day);
  switch (t.TriggerType) {
    case TASK_TIME_TRIGGER_ONCE:
      return day == begin;
    case TASK_TIME_TRIGGER_DAILY:
      return (day - begin) % t.Type.Daily.DaysInterval == 0;
    case TASK_TIME_TRIGGER_WEEKLY: {
      // Weeks run Sunday to Saturday; the begin date's week is the first.
      const int64_t week = ((day - weekday) - (begin - WeekdayOfDays(begin))) / 7;
      return week % t.Type.Weekly.WeeksInterval == 0 && (t.Type.Weekly.rgfDaysOfTheWeek & (1u << weekday)) != 0;
    }
    case TASK_TIME_TRIGGER_MONTHLYDATE:
      return InMonth(t.Type.MonthlyDate.rgfMonths, date.month) && (t.Type.MonthlyDate.rgfDays & (1u << (date.day - 1)));
    case TASK_TIME_TRIGGER_MONTHLYDOW: {
      if (!InMonth(t.Type.MonthlyDOW.rgfMonths, date.month)) return false;
      if (!(t.Type.MonthlyDOW.rgfDaysOfTheWeek & (1u << weekday))) return false;
      const WORD which = t.Type.MonthlyDOW.wWhichWeek;
      if (which == TASK_LAST_WEEK) return date.day + 7 > DaysInMonth(date.year, date.month);
      return (date.day - 1) / 7 + 1 == which;
    }
    default:
      return false;
  }
}

int64_t ToMinutes(const SYSTEMTIME& time) {
  return DaysFromCivil({time.wYear, time.wMonth, time.wDay}) * kMinutesPerDay + time.wHour * 60 + time.wMinute;
}

SYSTEMTIME FromMinutes(int64_t minutes) {
  const int64_t day = minutes >= 0 ? minutes / kMinutesPerDay : (minutes - kMinutesPerDay + 1) / kMinutesPerDay;
  const int64_t inDay = minutes - day * kMinutesPerDay;
  const CivilDate date = CivilFromDays(day);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(date.year);
  time.wMonth = static_cast<WORD>(date.month);
  time.wDay = static_cast<WORD>(date.day);
  time.wDayOfWeek = static_cast<WORD>(WeekdayOfDays(day));
  time.wHour = static_cast<WORD>(inDay / 60);
  time.wMinute = static_cast<WORD>(inDay % 60);
  return time;
}

// The first run of a day that fires, or of its repetitions, later than `after` (minutes); -1 when none.
int64_t FirstRunOfDayAfter(const TASK_TRIGGER& t, int64_t day, int64_t after) {
  const int64_t start = day * kMinutesPerDay + t.wStartHour * 60 + t.wStartMinute;
  if (start > after) return start;
  if (t.MinutesInterval == 0 || t.MinutesDuration <= t.MinutesInterval) return -1;
  const int64_t steps = (after - start) / t.MinutesInterval + 1;
  const int64_t run = start + steps * t.MinutesInterval;
  return run < start + t.MinutesDuration ? run : -1;
}

}  // namespace

bool CvIsValidTrigger(const TASK_TRIGGER& t) {
  if (t.cbTriggerSize != sizeof(TASK_TRIGGER)) return false;
  if (!IsRealDate(t.wBeginYear, t.wBeginMonth, t.wBeginDay)) return false;
  if (HasEnd(t) && (!IsRealDate(t.wEndYear, t.wEndMonth, t.wEndDay) || EndDay(t) < BeginDay(t))) return false;
  if (t.wStartHour > 23 || t.wStartMinute > 59) return false;
  if (t.MinutesInterval != 0 && t.MinutesDuration < t.MinutesInterval) return false;
  return ValidType(t);
}

bool CvNextTriggerRun(const TASK_TRIGGER& t, const SYSTEMTIME& after, SYSTEMTIME* next) {
  if (!CvIsValidTrigger(t) || (t.rgFlags & TASK_TRIGGER_FLAG_DISABLED) || t.TriggerType > TASK_TIME_TRIGGER_MONTHLYDOW)
    return false;
  const int64_t afterMinutes = ToMinutes(after);
  // A repetition may run past midnight, so the search starts one day (of repetitions) back.
  const int64_t reach = (t.MinutesDuration + kMinutesPerDay - 1) / kMinutesPerDay;
  const int64_t first = std::max(BeginDay(t), afterMinutes / kMinutesPerDay - reach);
  for (int64_t day = first; day <= first + kSearchDays + reach; ++day) {
    if (HasEnd(t) && day > EndDay(t)) return false;
    if (!FiresOn(t, day)) continue;
    const int64_t run = FirstRunOfDayAfter(t, day, afterMinutes);
    if (run < 0) continue;
    *next = FromMinutes(run);
    return true;
  }
  return false;
}
