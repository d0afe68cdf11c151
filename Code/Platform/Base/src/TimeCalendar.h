// Calendar arithmetic shared by the time sources: proleptic Gregorian dates as signed 100-ns ticks since
// 1601-01-01 00:00 (negative before 1601), so DATE values back to year 100 fit.
#pragma once

#include <Base/Types.h>

namespace cvtime {

constexpr int64_t kTicksPerMillisecond = 10'000;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
// 1970-01-01 in ticks since 1601.
constexpr int64_t kUnixEpochTicks = 116'444'736'000'000'000;

int DaysInMonth(int year, int month);
// Days since 1601-01-01 of a valid date.
int64_t DaysFromCivil(int year, int month, int day);
// Fields in range (wDayOfWeek ignored) and year within [minYear, maxYear].
bool IsValidSystemTime(const SYSTEMTIME& st, int minYear, int maxYear);
// No checks: the caller validated the fields.
int64_t TicksFromSystemTime(const SYSTEMTIME& st);
// Any tick count, including negative ones; fills wDayOfWeek.
SYSTEMTIME SystemTimeFromTicks(int64_t ticks);
// Day of month of the rule "occurrence (1..4, 5 = last) of weekday (0 = Sunday) in month".
int NthWeekdayOfMonth(int year, int month, int weekday, int occurrence);

}  // namespace cvtime
