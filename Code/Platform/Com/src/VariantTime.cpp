// Calendar arithmetic of DATE (days since 1899-12-30 00:00; a negative date keeps a positive time of day, so
// -1.25 is 1899-12-29 06:00) and the SYSTEMTIME conversions with the automation rules: years 100..9999,
// milliseconds ignored on the way in, times rounded to the second on the way out.
#include <Com/OleAuto.h>

#include "VariantConvert.h"

#include <cmath>

namespace {

constexpr double kBeforeFirstDate = -657435.0;  // dates above it fall on 0100-01-01 or later
constexpr double kPastLastDate = 2958466.0;  // 10000-01-01
constexpr int64_t kDateOfUnixEpoch = 25569;  // 1970-01-01
constexpr int64_t kSecondsPerDay = 86400;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Proleptic Gregorian day number relative to 1970-01-01 (era arithmetic over 400-year cycles).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *day = int(doy - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (*month <= 2));
}

}  // namespace

namespace cvvalue {

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(DATE d) { return d > kBeforeFirstDate && d < kPastLastDate; }

bool DateToParts(DATE d, DateParts* out) {
  if (!IsValidDate(d)) return false;
  double whole = std::trunc(d);
  int64_t day = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(std::fabs(d - whole) * kSecondsPerDay);
  if (seconds >= kSecondsPerDay) {
    ++day;  // one calendar day on, whichever side of day 0 the date lies
    seconds -= kSecondsPerDay;
  }
  int64_t unixDay = day - kDateOfUnixEpoch;
  CivilFromDays(unixDay, &out->year, &out->month, &out->day);
  if (out->year > 9999) return false;
  out->hour = int(seconds / 3600);
  out->minute = int(seconds / 60 % 60);
  out->second = int(seconds % 60);
  out->dayOfWeek = int(((unixDay + 4) % 7 + 7) % 7);
  return true;
}

bool PartsToDate(const DateParts& p, DATE* out) {
  if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12) return false;
  if (p.day < 1 || p.day > DaysInMonth(p.year, p.month)) return false;
  if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59) return false;
  int64_t day = DaysFromCivil(p.year, p.month, p.day) + kDateOfUnixEpoch;
  double fraction = double(p.hour * 3600 + p.minute * 60 + p.second) / kSecondsPerDay;
  *out = day >= 0 ? double(day) + fraction : double(day) - fraction;
  return true;
}

}  // namespace cvvalue

extern "C" {

// TRUE with *pvtime set when every field is valid (wDayOfWeek and milliseconds ignored). A two-digit year
// 0-29 is 2000-2029 and 30-99 is 1930-1999; day 0 is the last day of the month before.
INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime) {
  if (!lpSystemTime || !pvtime) return FALSE;
  const SYSTEMTIME& st = *lpSystemTime;
  int year = st.wYear < 30 ? st.wYear + 2000 : st.wYear < 100 ? st.wYear + 1900 : st.wYear;
  cvvalue::DateParts parts{year, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, 0};
  if (parts.day == 0 && parts.month >= 1 && parts.month <= 12) {
    if (--parts.month == 0) {
      parts.month = 12;
      --parts.year;
    }
    parts.day = cvvalue::DaysInMonth(parts.year, parts.month);
  }
  return cvvalue::PartsToDate(parts, pvtime) ? TRUE : FALSE;
}

// TRUE with the fields rounded to the second (milliseconds 0); FALSE outside years 100..9999.
INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
  cvvalue::DateParts p;
  if (!lpSystemTime || !cvvalue::DateToParts(vtime, &p)) return FALSE;
  *lpSystemTime = SYSTEMTIME{WORD(p.year), WORD(p.month), WORD(p.dayOfWeek), WORD(p.day),
                             WORD(p.hour), WORD(p.minute), WORD(p.second), 0};
  return TRUE;
}
}
