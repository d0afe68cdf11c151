// FILETIME, SYSTEMTIME and DATE conversions on the calendar arithmetic of TimeCalendar.h.
#include "TimeCalendar.h"

#include <Base/Errors.h>
#include <Base/Time.h>

#include <cmath>

namespace cvtime {

namespace {
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Floor division for possibly negative numerators.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 <-> civil date, proleptic Gregorian, in 400-year eras.
int64_t UnixDaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromUnixDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

constexpr int64_t kUnixEpochDays = 134774;  // 1970-01-01 in days since 1601-01-01
}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t DaysFromCivil(int year, int month, int day) { return UnixDaysFromCivil(year, month, day) + kUnixEpochDays; }

bool IsValidSystemTime(const SYSTEMTIME& st, int minYear, int maxYear) {
  return st.wYear >= minYear && st.wYear <= maxYear && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

int64_t TicksFromSystemTime(const SYSTEMTIME& st) {
  const int64_t seconds = st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
  return DaysFromCivil(st.wYear, st.wMonth, st.wDay) * kTicksPerDay + seconds * kTicksPerSecond +
         st.wMilliseconds * kTicksPerMillisecond;
}

SYSTEMTIME SystemTimeFromTicks(int64_t ticks) {
  const int64_t days = FloorDiv(ticks, kTicksPerDay);
  const int64_t inDay = ticks - days * kTicksPerDay;
  int y, m, d;
  CivilFromUnixDays(days - kUnixEpochDays, &y, &m, &d);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>((days % 7 + 7 + 1) % 7);  // 1601-01-01 was a Monday
  const int64_t seconds = inDay / kTicksPerSecond;
  st.wHour = static_cast<WORD>(seconds / 3600);
  st.wMinute = static_cast<WORD>(seconds / 60 % 60);
  st.wSecond = static_cast<WORD>(seconds % 60);
  st.wMilliseconds = static_cast<WORD>(inDay % kTicksPerSecond / kTicksPerMillisecond);
  return st;
}

int NthWeekdayOfMonth(int year, int month, int weekday, int occurrence) {
  const int firstWeekday = static_cast<int>((DaysFromCivil(year, month, 1) + 1) % 7);
  int day = 1 + (weekday - firstWeekday + 7) % 7 + 7 * (occurrence - 1);
  while (day > DaysInMonth(year, month)) day -= 7;
  return day;
}

}  // namespace cvtime

using namespace cvtime;

namespace {
// 1899-12-30 in ticks since 1601, and the valid DATE range (years 100..9999) in whole days.
constexpr int64_t kDateEpochTicks = 94'353'120'000'000'000;
constexpr double kMinDate = -657434.0;      // 0100-01-01
constexpr double kMaxDateExclusive = 2958466.0;  // 10000-01-01

uint64_t FileTimeValue(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }
FILETIME MakeFileTime(uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// Ticks since 1899-12-30 -> DATE: the whole days keep their sign and the time of day stays positive.
DATE DateFromEpochTicks(int64_t ticks) {
  if (ticks >= 0) return static_cast<double>(ticks) / static_cast<double>(kTicksPerDay);
  int64_t days = ticks / kTicksPerDay;
  int64_t rest = ticks % kTicksPerDay;  // in (-kTicksPerDay, 0]
  if (rest != 0) {
    days -= 1;
    rest += kTicksPerDay;  // time of day, positive
  }
  return static_cast<double>(days * kTicksPerDay - rest) / static_cast<double>(kTicksPerDay);
}

bool EpochTicksFromDate(DATE date, int64_t* ticks) {
  if (!(date > kMinDate - 1.0 && date < kMaxDateExclusive)) return false;
  const double whole = std::trunc(date);
  const double fraction = std::fabs(date - whole);
  int64_t t = static_cast<int64_t>(whole) * kTicksPerDay + std::llround(fraction * static_cast<double>(kTicksPerDay));
  if (t < static_cast<int64_t>(kMinDate) * kTicksPerDay) return false;
  *ticks = t;
  return true;
}

bool TicksInDateRange(int64_t ticksSince1601) {
  const int64_t t = ticksSince1601 - kDateEpochTicks;
  return t >= static_cast<int64_t>(kMinDate) * kTicksPerDay &&
         t < static_cast<int64_t>(kMaxDateExclusive) * kTicksPerDay;
}
}  // namespace

extern "C" BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (!fileTime || !systemTime || (fileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *systemTime = SystemTimeFromTicks(static_cast<int64_t>(FileTimeValue(*fileTime)));
  return TRUE;
}

extern "C" BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  if (!systemTime || !fileTime || !IsValidSystemTime(*systemTime, 1601, 30827)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *fileTime = MakeFileTime(static_cast<uint64_t>(TicksFromSystemTime(*systemTime)));
  return TRUE;
}

extern "C" LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  const uint64_t x = FileTimeValue(*a), y = FileTimeValue(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool CvFileTimeToDate(const FILETIME& fileTime, DATE* date) {
  const uint64_t v = FileTimeValue(fileTime);
  if (v >= (uint64_t{1} << 63) || !TicksInDateRange(static_cast<int64_t>(v))) return false;
  *date = DateFromEpochTicks(static_cast<int64_t>(v) - kDateEpochTicks);
  return true;
}

bool CvDateToFileTime(DATE date, FILETIME* fileTime) {
  int64_t ticks;
  if (!EpochTicksFromDate(date, &ticks) || ticks + kDateEpochTicks < 0) return false;
  *fileTime = MakeFileTime(static_cast<uint64_t>(ticks + kDateEpochTicks));
  return true;
}

bool CvDateToSystemTime(DATE date, SYSTEMTIME* systemTime) {
  int64_t ticks;
  if (!EpochTicksFromDate(date, &ticks)) return false;
  const int64_t ms = FloorDiv(ticks + kTicksPerMillisecond / 2, kTicksPerMillisecond);
  const int64_t rounded = ms * kTicksPerMillisecond + kDateEpochTicks;
  if (!TicksInDateRange(rounded)) return false;
  *systemTime = SystemTimeFromTicks(rounded);
  return true;
}

bool CvSystemTimeToDate(const SYSTEMTIME& systemTime, DATE* date) {
  if (!IsValidSystemTime(systemTime, 100, 9999)) return false;
  *date = DateFromEpochTicks(TicksFromSystemTime(systemTime) - kDateEpochTicks);
  return true;
}
