// GetDateFormatW and GetTimeFormatW: expansion of the platform's date and time pictures.
#include "LocaleData.h"

#include <Base/Errors.h>
#include <Base/Locale.h>
#include <Base/WideFormat.h>

#include <ctime>

namespace {

using Text = std::u16string;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// 0 = Sunday, computed from the date (the structure's own day of week is not trusted).
int DayOfWeek(int y, int m, int d) {
  static const int kOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + kOffset[m - 1] + d) % 7;
}

bool ValidDate(const SYSTEMTIME& t) {
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= DaysInMonth(t.wYear, t.wMonth);
}

bool ValidTime(const SYSTEMTIME& t) {
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

SYSTEMTIME LocalNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts;
  localtime_r(&ts.tv_sec, &parts);
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(parts.tm_year + 1900);
  t.wMonth = static_cast<WORD>(parts.tm_mon + 1);
  t.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  t.wDay = static_cast<WORD>(parts.tm_mday);
  t.wHour = static_cast<WORD>(parts.tm_hour);
  t.wMinute = static_cast<WORD>(parts.tm_min);
  t.wSecond = static_cast<WORD>(parts.tm_sec);
  t.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
  return t;
}

Text Number(int value, size_t run) { return CvFormat(run >= 2 ? u"%02d" : u"%d", value); }

// The text of one field run (letter repeated n times); false when the letter is no field of the picture.
using FieldFn = bool (*)(const CvLocaleData&, const SYSTEMTIME&, char16_t, size_t, DWORD, Text&);

bool DateField(const CvLocaleData& d, const SYSTEMTIME& t, char16_t c, size_t n, DWORD, Text& out) {
  switch (c) {
    case u'd':
      if (n <= 2) out = Number(t.wDay, n);
      else out = (n == 3 ? d.shortDays : d.days)[DayOfWeek(t.wYear, t.wMonth, t.wDay)];
      return true;
    case u'M':
      if (n <= 2) out = Number(t.wMonth, n);
      else out = (n == 3 ? d.shortMonths : d.months)[t.wMonth - 1];
      return true;
    case u'y':
      out = n >= 3 ? CvFormat(u"%d", t.wYear) : Number(t.wYear % 100, n);
      return true;
    case u'g':
      out = u"A.D.";
      return true;
    default:
      return false;
  }
}

// An empty result with the field's letter given means "drop the field and the separator before it".
bool TimeField(const CvLocaleData& d, const SYSTEMTIME& t, char16_t c, size_t n, DWORD flags, Text& out) {
  bool force24 = flags & TIME_FORCE24HOURFORMAT;
  switch (c) {
    case u'h':
    case u'H':
      if (c == u'H' || force24) out = Number(t.wHour, n);
      else out = Number(t.wHour % 12 == 0 ? 12 : t.wHour % 12, n);
      return true;
    case u'm':
      out = flags & TIME_NOMINUTESORSECONDS ? Text() : Number(t.wMinute, n);
      return true;
    case u's':
      out = flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS) ? Text() : Number(t.wSecond, n);
      return true;
    case u't': {
      const Text& marker = t.wHour < 12 ? d.am : d.pm;
      out = (flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) ? Text() : n == 1 ? marker.substr(0, 1) : marker;
      return true;
    }
    default:
      return false;
  }
}

// Expands a picture. Literal text between two fields is held back until the next field is written, so a
// dropped field takes its separator with it.
Text Expand(const CvLocaleData& d, const SYSTEMTIME& t, const char16_t* picture, DWORD flags, FieldFn field) {
  Text out, pending, value;
  for (const char16_t* p = picture; *p;) {
    if (*p == u'\'') {
      for (++p; *p && !(p[0] == u'\'' && p[1] != u'\''); ++p) {
        if (*p == u'\'') ++p;  // '' inside quotes is one quote
        pending += *p;
      }
      if (*p) ++p;
      continue;
    }
    size_t n = 1;
    while (p[n] == *p) ++n;
    if (field(d, t, *p, n, flags, value)) {
      if (!value.empty()) out += pending + value;
      pending.clear();
    } else {
      pending.append(p, n);
    }
    p += n;
  }
  return out + pending;
}

int Finish(const Text& text, LPWSTR out, int size) {
  if (size < 0 || (size > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CvCopyOut(text, out, size);
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size) {
  const CvLocaleData* d = CvLocaleDataOf(locale);
  if (!d) return Fail(ERROR_INVALID_PARAMETER);
  DWORD kinds = flags & (DATE_SHORTDATE | DATE_LONGDATE);
  if ((flags & ~(kinds | LOCALE_NOUSEROVERRIDE)) || kinds == (DATE_SHORTDATE | DATE_LONGDATE) || (picture && kinds))
    return Fail(ERROR_INVALID_FLAGS);
  SYSTEMTIME t = time ? *time : LocalNow();
  if (!ValidDate(t)) return Fail(ERROR_INVALID_PARAMETER);
  const char16_t* pic = picture ? picture : kinds == DATE_LONGDATE ? d->longDate.c_str() : d->shortDate.c_str();
  return Finish(Expand(*d, t, pic, flags, DateField), out, size);
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size) {
  const CvLocaleData* d = CvLocaleDataOf(locale);
  if (!d) return Fail(ERROR_INVALID_PARAMETER);
  constexpr DWORD kKnown = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                           LOCALE_NOUSEROVERRIDE;
  if (flags & ~kKnown) return Fail(ERROR_INVALID_FLAGS);
  SYSTEMTIME t = time ? *time : LocalNow();
  if (!ValidTime(t)) return Fail(ERROR_INVALID_PARAMETER);
  return Finish(Expand(*d, t, picture ? picture : d->timeFormat.c_str(), flags, TimeField), out, size);
}
