// The machine's time zone as TIME_ZONE_INFORMATION, built from a POSIX rule ("CET-1CEST,M3.5.0,M10.5.0/3"):
// $TZ itself, the footer of the zone file $TZ names, or the footer of /etc/localtime. Yearly rules only
// ("Mm.w.d/time"); a zone whose rule uses day-of-year forms ("Jn", "n") is read without daylight time.
#include "TimeCalendar.h"

#include <Base/Errors.h>
#include <Base/Time.h>
#include <Base/Utf.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

using namespace cvtime;

static_assert(sizeof(TIME_ZONE_INFORMATION) == 172, "x64 layout");

namespace {

// A small cursor over the rule text.
class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  bool Accept(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  // An abbreviation: three or more letters, or anything between '<' and '>'.
  std::optional<std::string> Name() {
    size_t start = pos_;
    if (Accept('<')) {
      size_t close = text_.find('>', pos_);
      if (close == std::string_view::npos || close - pos_ < 3) return std::nullopt;
      std::string name(text_.substr(pos_, close - pos_));
      pos_ = close + 1;
      return name;
    }
    while (std::isalpha(static_cast<unsigned char>(Peek()))) ++pos_;
    if (pos_ - start < 3) {
      pos_ = start;
      return std::nullopt;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // [+-]hh[:mm[:ss]] in seconds.
  std::optional<long> Duration() {
    int sign = Accept('-') ? -1 : (Accept('+'), 1);
    std::optional<long> hours = Number(0, 167);
    if (!hours) return std::nullopt;
    long seconds = *hours * 3600;
    for (long unit : {60L, 1L}) {
      if (!Accept(':')) break;
      std::optional<long> part = Number(0, 59);
      if (!part) return std::nullopt;
      seconds += *part * unit;
    }
    return sign * seconds;
  }

  std::optional<long> Number(long min, long max) {
    size_t start = pos_;
    long value = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek())) && pos_ - start < 4) value = value * 10 + (text_[pos_++] - '0');
    if (pos_ == start || value < min || value > max) return std::nullopt;
    return value;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// "Mm.w.d[/time]" as a yearly SYSTEMTIME rule; the time is clamped to the day, since the structure cannot
// carry the extended forms (negative or beyond 24 hours).
std::optional<SYSTEMTIME> ReadDateRule(RuleReader& r, bool* unsupported) {
  if (!r.Accept('M')) {
    *unsupported = true;
    return std::nullopt;
  }
  std::optional<long> month = r.Number(1, 12);
  std::optional<long> week = r.Accept('.') ? r.Number(1, 5) : std::nullopt;
  std::optional<long> weekday = r.Accept('.') ? r.Number(0, 6) : std::nullopt;
  if (!month || !week || !weekday) return std::nullopt;
  long seconds = 2 * 3600;
  if (r.Accept('/')) {
    std::optional<long> time = r.Duration();
    if (!time) return std::nullopt;
    seconds = std::clamp(*time, 0L, 86399L);
  }
  SYSTEMTIME st{};
  st.wMonth = static_cast<WORD>(*month);
  st.wDay = static_cast<WORD>(*week);
  st.wDayOfWeek = static_cast<WORD>(*weekday);
  st.wHour = static_cast<WORD>(seconds / 3600);
  st.wMinute = static_cast<WORD>(seconds / 60 % 60);
  st.wSecond = static_cast<WORD>(seconds % 60);
  return st;
}

void CopyName(const std::string& name, WCHAR (&out)[32]) {
  std::u16string wide = Utf8ToWide(name).substr(0, 31);
  std::fill(std::begin(out), std::end(out), u'\0');
  std::copy(wide.begin(), wide.end(), out);
}

std::optional<TIME_ZONE_INFORMATION> ParsePosixRule(std::string_view text) {
  RuleReader r(text);
  std::optional<std::string> stdName = r.Name();
  std::optional<long> stdOffset = stdName ? r.Duration() : std::nullopt;
  if (!stdOffset) return std::nullopt;
  TIME_ZONE_INFORMATION tz{};
  tz.Bias = static_cast<LONG>(*stdOffset / 60);
  CopyName(*stdName, tz.StandardName);
  CopyName(*stdName, tz.DaylightName);
  if (r.AtEnd()) return tz;
  std::optional<std::string> dstName = r.Name();
  if (!dstName) return std::nullopt;
  long dstOffset = *stdOffset - 3600;
  if (r.Peek() != ',' && !r.AtEnd()) {
    std::optional<long> offset = r.Duration();
    if (!offset) return std::nullopt;
    dstOffset = *offset;
  }
  bool unsupported = false;
  std::optional<SYSTEMTIME> start, end;
  if (r.Accept(',')) {
    start = ReadDateRule(r, &unsupported);
    end = !unsupported && r.Accept(',') ? ReadDateRule(r, &unsupported) : std::nullopt;
  } else {
    RuleReader fallback("M3.2.0,M11.1.0");  // the C library's default when a zone names no rule
    start = ReadDateRule(fallback, &unsupported);
    fallback.Accept(',');
    end = ReadDateRule(fallback, &unsupported);
  }
  if (unsupported) return tz;
  if (!start || !end || !r.AtEnd()) return std::nullopt;
  CopyName(*dstName, tz.DaylightName);
  tz.DaylightDate = *start;
  tz.StandardDate = *end;
  tz.DaylightBias = static_cast<LONG>((dstOffset - *stdOffset) / 60);
  return tz;
}

// The rule in the footer of a TZif file (version 2 and later), or nothing.
std::optional<std::string> ReadZoneFileRule(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 6 || data.compare(0, 4, "TZif") != 0 || data[4] == '\0' || data.back() != '\n') {
    return std::nullopt;
  }
  size_t open = data.rfind('\n', data.size() - 2);
  if (open == std::string::npos) return std::nullopt;
  return data.substr(open + 1, data.size() - open - 2);
}

std::string ZoneFilePath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  const char* dir = std::getenv("TZDIR");
  return std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
}

TIME_ZONE_INFORMATION Utc() {
  TIME_ZONE_INFORMATION tz{};
  CopyName("UTC", tz.StandardName);
  CopyName("UTC", tz.DaylightName);
  return tz;
}

TIME_ZONE_INFORMATION LoadZone(const std::string& spec, const std::string& path) {
  if (!spec.empty()) {
    if (std::optional<TIME_ZONE_INFORMATION> tz = ParsePosixRule(spec)) return *tz;
  }
  if (path.empty()) return Utc();
  std::optional<std::string> rule = ReadZoneFileRule(path);
  std::optional<TIME_ZONE_INFORMATION> tz = rule ? ParsePosixRule(*rule) : std::nullopt;
  return tz ? *tz : Utc();
}

// The current zone, reloaded when $TZ or the zone file changes.
TIME_ZONE_INFORMATION CurrentZone() {
  static std::mutex mutex;
  static std::string cachedKey;
  static TIME_ZONE_INFORMATION cached{};
  const char* env = std::getenv("TZ");
  std::string spec = env ? env : "";
  if (!spec.empty() && spec[0] == ':') spec.erase(0, 1);
  std::string path = !env ? "/etc/localtime" : (spec.empty() || ParsePosixRule(spec) ? "" : ZoneFilePath(spec));
  std::string key = (env ? "=" : "-") + spec;
  struct stat st{};
  if (!path.empty() && stat(path.c_str(), &st) == 0) {
    key += "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (key != cachedKey) {
    cached = LoadZone(env && path.empty() ? spec : "", path);
    cachedKey = key;
  }
  return cached;
}

bool HasDaylightTime(const TIME_ZONE_INFORMATION& tz) { return tz.DaylightDate.wMonth != 0 && tz.StandardDate.wMonth != 0; }

bool IsValidRule(const SYSTEMTIME& rule) {
  return rule.wMonth == 0 ||
         (rule.wMonth <= 12 && rule.wDay >= 1 && rule.wDayOfWeek <= 6 && rule.wHour < 24 && rule.wMinute < 60 &&
          rule.wSecond < 60 && rule.wMilliseconds < 1000 && (rule.wYear != 0 || rule.wDay <= 5));
}

// The moment a yearly (wYear 0) or absolute rule fires in the given year, in the wall clock it names.
int64_t TransitionTicks(int year, const SYSTEMTIME& rule) {
  SYSTEMTIME at = rule;
  at.wYear = static_cast<WORD>(year);
  at.wDay = rule.wYear != 0 ? std::min<WORD>(rule.wDay, static_cast<WORD>(DaysInMonth(year, rule.wMonth)))
                            : static_cast<WORD>(NthWeekdayOfMonth(year, rule.wMonth, rule.wDayOfWeek, rule.wDay));
  return TicksFromSystemTime(at);
}

// Whether daylight time applies at a moment given in the zone's standard clock.
bool InDaylight(const TIME_ZONE_INFORMATION& tz, int64_t standardClock) {
  if (!HasDaylightTime(tz)) return false;
  const int year = SystemTimeFromTicks(standardClock).wYear;
  const int64_t start = TransitionTicks(year, tz.DaylightDate);
  const int64_t end =
      TransitionTicks(year, tz.StandardDate) + int64_t{tz.DaylightBias - tz.StandardBias} * kTicksPerMinute;
  return start < end ? (standardClock >= start && standardClock < end) : (standardClock >= start || standardClock < end);
}

int64_t BiasTicks(const TIME_ZONE_INFORMATION& tz, bool daylight) {
  return int64_t{tz.Bias + (daylight ? tz.DaylightBias : tz.StandardBias)} * kTicksPerMinute;
}

bool ValidArguments(const TIME_ZONE_INFORMATION& tz, const SYSTEMTIME* in, const SYSTEMTIME* out) {
  return in && out && IsValidSystemTime(*in, 1601, 30827) && IsValidRule(tz.DaylightDate) &&
         IsValidRule(tz.StandardDate);
}

int64_t NowTicks() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
}

// The bias in force now: UTC = local + bias.
int64_t CurrentBiasTicks() {
  const TIME_ZONE_INFORMATION tz = CurrentZone();
  const int64_t now = NowTicks();
  return BiasTicks(tz, InDaylight(tz, now - BiasTicks(tz, false)));
}

bool ShiftFileTime(const FILETIME* in, LPFILETIME out, int64_t delta) {
  if (!in || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const int64_t value = static_cast<int64_t>((uint64_t{in->dwHighDateTime} << 32) | in->dwLowDateTime);
  if (value < 0 || value + delta < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const uint64_t shifted = static_cast<uint64_t>(value + delta);
  *out = FILETIME{static_cast<DWORD>(shifted), static_cast<DWORD>(shifted >> 32)};
  return true;
}

}  // namespace

extern "C" DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  *info = CurrentZone();
  if (!HasDaylightTime(*info)) return TIME_ZONE_ID_UNKNOWN;
  return InDaylight(*info, NowTicks() - BiasTicks(*info, false)) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

extern "C" BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal,
                                                LPSYSTEMTIME local) {
  const TIME_ZONE_INFORMATION tz = zone ? *zone : CurrentZone();
  if (!ValidArguments(tz, universal, local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t ticks = TicksFromSystemTime(*universal);
  *local = SystemTimeFromTicks(ticks - BiasTicks(tz, InDaylight(tz, ticks - BiasTicks(tz, false))));
  return TRUE;
}

extern "C" BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                                LPSYSTEMTIME universal) {
  const TIME_ZONE_INFORMATION tz = zone ? *zone : CurrentZone();
  if (!ValidArguments(tz, local, universal)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t ticks = TicksFromSystemTime(*local);
  *universal = SystemTimeFromTicks(ticks + BiasTicks(tz, InDaylight(tz, ticks)));
  return TRUE;
}

extern "C" BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  return ShiftFileTime(fileTime, localFileTime, -CurrentBiasTicks()) ? TRUE : FALSE;
}

extern "C" BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
  return ShiftFileTime(localFileTime, fileTime, CurrentBiasTicks()) ? TRUE : FALSE;
}
