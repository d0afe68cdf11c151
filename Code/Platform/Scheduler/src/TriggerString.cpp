// The English sentence of a trigger: the start time, how it repeats, then the dates it runs between.
#include <Scheduler/TriggerTimes.h>

#include <string>
#include <vector>

namespace {

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeeks[] = {"first", "second", "third", "fourth", "last"};

std::string Date(WORD year, WORD month, WORD day) {
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

std::string Time(WORD hour, WORD minute) {
  const std::string m = std::to_string(minute);
  return std::to_string(hour / 10) + std::to_string(hour % 10) + ":" + (minute < 10 ? "0" : "") + m;
}

// The names of the set bits, joined by ", "; `all` when every one of `count` bits is set.
std::string Names(DWORD bits, const char* const* names, int count, const std::string& all) {
  if (!all.empty() && (bits & ((1u << count) - 1)) == (1u << count) - 1) return all;
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (!(bits & (1u << i))) continue;
    if (!text.empty()) text += ", ";
    text += names ? names[i] : std::to_string(i + 1);
  }
  return text;
}

std::string Every(DWORD count, const char* unit) {
  return count == 1 ? std::string("every ") + unit : "every " + std::to_string(count) + " " + unit + "s";
}

std::string Months(WORD months) {
  const std::string named = Names(months, kMonths, 12, "");
  return (months & 0xFFF) == 0xFFF ? "of every month" : "of " + named;
}

std::string Recurrence(const TASK_TRIGGER& t) {
  switch (t.TriggerType) {
    case TASK_TIME_TRIGGER_ONCE:
      return "on " + Date(t.wBeginYear, t.wBeginMonth, t.wBeginDay);
    case TASK_TIME_TRIGGER_DAILY:
      return Every(t.Type.Daily.DaysInterval, "day");
    case TASK_TIME_TRIGGER_WEEKLY:
      return "every " + Names(t.Type.Weekly.rgfDaysOfTheWeek, kDays, 7, "day") + " of " +
             Every(t.Type.Weekly.WeeksInterval, "week");
    case TASK_TIME_TRIGGER_MONTHLYDATE:
      return "on day " + Names(t.Type.MonthlyDate.rgfDays, nullptr, 31, "") + " " + Months(t.Type.MonthlyDate.rgfMonths);
    case TASK_TIME_TRIGGER_MONTHLYDOW:
      return std::string("on the ") + kWeeks[t.Type.MonthlyDOW.wWhichWeek - 1] + " " +
             Names(t.Type.MonthlyDOW.rgfDaysOfTheWeek, kDays, 7, "day") + " " + Months(t.Type.MonthlyDOW.rgfMonths);
    default:
      return {};
  }
}

std::string EventSentence(TASK_TRIGGER_TYPE type) {
  switch (type) {
    case TASK_EVENT_TRIGGER_ON_IDLE:
      return "When the computer is idle";
    case TASK_EVENT_TRIGGER_AT_SYSTEMSTART:
      return "At system startup";
    default:
      return "At logon";
  }
}

std::string Sentence(const TASK_TRIGGER& t) {
  if (t.TriggerType >= TASK_EVENT_TRIGGER_ON_IDLE) return EventSentence(t.TriggerType);
  std::string text = "At " + Time(t.wStartHour, t.wStartMinute) + " " + Recurrence(t);
  if (t.MinutesInterval != 0) {
    text += ", " + Every(t.MinutesInterval, "minute") + " for " + std::to_string(t.MinutesDuration) + " minutes";
  }
  if (t.TriggerType != TASK_TIME_TRIGGER_ONCE) text += ", starting " + Date(t.wBeginYear, t.wBeginMonth, t.wBeginDay);
  if (t.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE) text += ", ending " + Date(t.wEndYear, t.wEndMonth, t.wEndDay);
  return text;
}

}  // namespace

std::u16string CvTriggerString(const TASK_TRIGGER& trigger) {
  if (!CvIsValidTrigger(trigger)) return u"Trigger not set";
  std::string text = Sentence(trigger);
  if (trigger.rgFlags & TASK_TRIGGER_FLAG_DISABLED) text += " (disabled)";
  return std::u16string(text.begin(), text.end());
}
