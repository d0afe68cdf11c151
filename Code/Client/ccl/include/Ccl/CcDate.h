// CcDate: an OLE DATE (days since 1899-12-30) with a status, its text forms, and the conversion between UTC and
// local time with the daylight-saving rule of the time zone for the date converted (not for today).
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Time.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

class CcDate {
 public:
  enum Status { valid = 0, invalid = 1, null = 2 };

  CcDate() = default;
  CcDate(DATE value) : value_(value) {}
  virtual ~CcDate() = default;

  DATE GetValue() const { return value_; }
  operator DATE() const { return value_; }
  Status GetStatus() const { return status_; }
  void SetStatus(Status status) { status_ = status; }

  static constexpr DWORD kNoDate = 0x1;
  static constexpr DWORD kNoTime = 0x2;
  // The date (short date of the locale, "yyyy-MM-dd" for LOCALE_INVARIANT) unless kNoDate, then a blank when
  // both are asked, then the time (the locale's, "HH:mm:ss" for LOCALE_INVARIANT) unless kNoTime. A date whose
  // status is not valid has empty parts.
  CString Format(DWORD flags, LCID locale) const;

  // Add / subtract the bias in force at the date in the current zone; false (value unchanged) when the zone
  // cannot be read. LocalToUtc reads the value as local wall-clock time; UtcToLocal as a UTC instant, so that
  // the hours next to a change of daylight saving convert to the local time that was shown on the clock.
  bool LocalToUtc();
  bool UtcToLocal();
  // The same with a given zone.
  void LocalToUtc(const TIME_ZONE_INFORMATION& zone);
  void UtcToLocal(const TIME_ZONE_INFORMATION& zone);

 private:
  DATE value_ = 0;
  Status status_ = valid;
};

// Minutes to add to a local wall-clock time to get UTC at that date: Bias + DaylightBias while daylight saving
// is in force, else Bias + StandardBias. -1 when the current zone cannot be read.
LONG CcGetTimeZoneBias(DATE localTime);
LONG CcGetTimeZoneBias(DATE localTime, const TIME_ZONE_INFORMATION& zone);
// Whether daylight saving is in force at a local wall-clock time: after the daylight date and before the
// standard date (northern zones), at or before the standard date or at or after the daylight date (southern
// zones, whose daylight date lies after the standard date in the year). Yearly rules (year 0) are resolved in
// the year of the time; occurrence 5 is the last such weekday of the month.
bool CcIsDaylightTime(const SYSTEMTIME& localTime, const TIME_ZONE_INFORMATION& zone);
// A yearly rule resolved to its date in a year; the rule itself when it is absolute, or when its month and
// time make no valid date.
SYSTEMTIME CcResolveTransition(const SYSTEMTIME& rule, WORD year);

CV_END_EXPORTS
