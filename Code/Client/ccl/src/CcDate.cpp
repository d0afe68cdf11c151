#include <Ccl/CcDate.h>

#include <Base/Locale.h>

#include <array>
#include <tuple>

namespace {

constexpr double kMinutesPerDay = 1440.0;

auto Key(const SYSTEMTIME& t) {
  return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

// a is not earlier than b (equal counts as at or after).
bool AtOrAfter(const SYSTEMTIME& a, const SYSTEMTIME& b) { return Key(a) >= Key(b); }

bool ToSystemTime(DATE value, SYSTEMTIME* time) { return CvDateToSystemTime(value, time); }

// The time moved by a number of minutes; unchanged when it is no valid date.
SYSTEMTIME Shifted(const SYSTEMTIME& time, LONG minutes) {
  DATE value;
  SYSTEMTIME out = time;
  if (CvSystemTimeToDate(time, &value)) ToSystemTime(value + minutes / kMinutesPerDay, &out);
  return out;
}

bool CurrentZone(TIME_ZONE_INFORMATION* zone) { return GetTimeZoneInformation(zone) != TIME_ZONE_ID_INVALID; }

LONG DaylightShift(const TIME_ZONE_INFORMATION& zone) { return zone.DaylightBias - zone.StandardBias; }

// Daylight saving at a time on the standard wall clock. The standard date is written in daylight wall-clock
// time, so on this clock it lies earlier by the difference of the two biases.
bool IsDaylightAtStandardClock(const SYSTEMTIME& standardClock, const TIME_ZONE_INFORMATION& zone) {
  TIME_ZONE_INFORMATION onStandardClock = zone;
  if (zone.DaylightDate.wMonth == 0) return false;
  onStandardClock.StandardDate = Shifted(CcResolveTransition(zone.StandardDate, standardClock.wYear),
                                         DaylightShift(zone));
  return CcIsDaylightTime(standardClock, onStandardClock);
}

}  // namespace

SYSTEMTIME CcResolveTransition(const SYSTEMTIME& rule, WORD year) {
  if (rule.wYear != 0) return rule;
  SYSTEMTIME day = rule;
  day.wYear = year;
  day.wDay = 1;
  DATE value;
  if (!CvSystemTimeToDate(day, &value) || !ToSystemTime(value, &day)) return rule;
  while (day.wDayOfWeek != rule.wDayOfWeek) {
    value += 1;
    ToSystemTime(value, &day);
  }
  for (int week = 1; week < rule.wDay; ++week) {
    SYSTEMTIME next;
    ToSystemTime(value + 7, &next);
    if (next.wMonth != rule.wMonth) break;
    value += 7;
    day = next;
  }
  day.wHour = rule.wHour;
  day.wMinute = rule.wMinute;
  day.wSecond = rule.wSecond;
  day.wMilliseconds = rule.wMilliseconds;
  return day;
}

bool CcIsDaylightTime(const SYSTEMTIME& localTime, const TIME_ZONE_INFORMATION& zone) {
  if (zone.DaylightDate.wMonth == 0) return false;
  SYSTEMTIME daylight = CcResolveTransition(zone.DaylightDate, localTime.wYear);
  SYSTEMTIME standard = CcResolveTransition(zone.StandardDate, localTime.wYear);
  if (AtOrAfter(daylight, standard)) return AtOrAfter(standard, localTime) || AtOrAfter(localTime, daylight);
  return !AtOrAfter(daylight, localTime) && !AtOrAfter(localTime, standard);
}

LONG CcGetTimeZoneBias(DATE localTime, const TIME_ZONE_INFORMATION& zone) {
  SYSTEMTIME time{};
  ToSystemTime(localTime, &time);
  return zone.Bias + (CcIsDaylightTime(time, zone) ? zone.DaylightBias : zone.StandardBias);
}

LONG CcGetTimeZoneBias(DATE localTime) {
  TIME_ZONE_INFORMATION zone;
  return CurrentZone(&zone) ? CcGetTimeZoneBias(localTime, zone) : -1;
}

void CcDate::LocalToUtc(const TIME_ZONE_INFORMATION& zone) {
  value_ += CcGetTimeZoneBias(value_, zone) / kMinutesPerDay;
}

void CcDate::UtcToLocal(const TIME_ZONE_INFORMATION& zone) {
  LONG standardBias = zone.Bias + zone.StandardBias;
  SYSTEMTIME standardClock{};
  ToSystemTime(value_ - standardBias / kMinutesPerDay, &standardClock);
  LONG bias = IsDaylightAtStandardClock(standardClock, zone) ? zone.Bias + zone.DaylightBias : standardBias;
  value_ -= bias / kMinutesPerDay;
}

bool CcDate::LocalToUtc() {
  TIME_ZONE_INFORMATION zone;
  if (!CurrentZone(&zone)) return false;
  LocalToUtc(zone);
  return true;
}

bool CcDate::UtcToLocal() {
  TIME_ZONE_INFORMATION zone;
  if (!CurrentZone(&zone)) return false;
  UtcToLocal(zone);
  return true;
}

CString CcDate::Format(DWORD flags, LCID locale) const {
  SYSTEMTIME time{};
  // A date that is not valid has no parts; the blank between them stays.
  bool known = status_ == valid && ToSystemTime(value_, &time);
  bool invariant = locale == LOCALE_INVARIANT;
  std::array<char16_t, 256> buffer{};
  CString text;
  if (!(flags & kNoDate) && known) {
    if (GetDateFormatW(locale, invariant ? 0 : DATE_SHORTDATE, &time, invariant ? u"yyyy-MM-dd" : nullptr,
                       buffer.data(), static_cast<int>(buffer.size())) > 0) {
      text += buffer.data();
    }
  }
  if (!(flags & kNoTime)) {
    if (!(flags & kNoDate)) text += u' ';
    if (known && GetTimeFormatW(locale, 0, &time, invariant ? u"HH:mm:ss" : nullptr, buffer.data(),
                       static_cast<int>(buffer.size())) > 0) {
      text += buffer.data();
    }
  }
  return text;
}
