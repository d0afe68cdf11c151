// Time: FILETIME (100-ns ticks since 1601-01-01 UTC), SYSTEMTIME (calendar fields), OLE DATE (days since
// 1899-12-30 00:00, negative values keeping a positive time-of-day fraction), the process clocks and the
// machine's time zone. Functions with the platform's names report failure as FALSE with the last error set.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// x64 layout: 172 bytes, no padding.
struct TIME_ZONE_INFORMATION {
  LONG Bias;  // UTC = local standard time + Bias, in minutes
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;  // wMonth 0: the zone has no daylight time
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;  // added to Bias while daylight time is in force (usually -60)
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

extern "C" {
// Conversions. FileTimeToSystemTime refuses values from 2^63 on; SystemTimeToFileTime checks every field but
// wDayOfWeek (years 1601..30827). Both: ERROR_INVALID_PARAMETER.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Clocks. The wall clock (coarse: advances in ticks of a few milliseconds; precise: CLOCK_REALTIME) and the
// monotonic clock (performance counter in 100-ns units, tick counts in milliseconds) both follow the test hooks.
void GetSystemTimeAsFileTime(LPFILETIME fileTime);
void GetSystemTimePreciseAsFileTime(LPFILETIME fileTime);
void GetSystemTime(LPSYSTEMTIME systemTime);
void GetLocalTime(LPSYSTEMTIME systemTime);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);  // always 10,000,000
DWORD GetTickCount();                                     // wraps after 49.7 days
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);  // INFINITE never returns; 0 yields

// Time zones. The zone is $TZ (a POSIX rule or a zone file name), else /etc/localtime's rule.
// Returns TIME_ZONE_ID_UNKNOWN when the zone has no daylight time, else the part of the year in force now.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);
// A null zone means the current one. The rule of the converted date applies: daylight time from the daylight
// date up to the standard date (reversed in the south); the repeated autumn hour reads as standard time, the
// skipped spring hour as daylight time.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal,
                                     LPSYSTEMTIME local);
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                     LPSYSTEMTIME universal);
// These use the bias in force now, whatever the date converted.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
}

// Exact DATE conversions (years 100..9999): DATE = (FILETIME - 94,353,120,000,000,000) / 864,000,000,000 with
// the subtraction done in integers. False (no last error) outside the range or for NaN.
bool CvFileTimeToDate(const FILETIME& fileTime, DATE* date);
bool CvDateToFileTime(DATE date, FILETIME* fileTime);  // false too for dates before 1601
// Rounds to the nearest millisecond and fills wDayOfWeek.
bool CvDateToSystemTime(DATE date, SYSTEMTIME* systemTime);
// Checks every field but wDayOfWeek; keeps the milliseconds.
bool CvSystemTimeToDate(const SYSTEMTIME& systemTime, DATE* date);

// Test hooks, process-wide. The offset (100-ns units, may be negative) is added to every clock reading, wall
// and monotonic. A frozen process reads, from every clock, the value it had when frozen (plus the offset), so
// a test advances time by changing the offset. Unfreeze and offset 0 restore the real clocks.
void CvSetClockOffsetForTests(int64_t offset100ns);
void CvFreezeClockForTests(bool frozen);

CV_END_EXPORTS
