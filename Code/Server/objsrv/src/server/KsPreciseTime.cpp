#include "KsPreciseTime.h"

#include <Base/Time.h>

#include <mutex>

namespace {

constexpr uint64_t kDateEpochFileTime = 94353120000000000ULL;  // 1899-12-30 00:00 UTC
constexpr double kFileTimePerDay = 864000000000.0;
constexpr int64_t kOneMillisecond = 10000;

// The base pair is read and replaced together under this lock (a short hold, never across a system call).
std::mutex& BaseLock() {
  static std::mutex lock;
  return lock;
}

KsClockBase ReadBase(const KsClockBase& base) {
  std::lock_guard<std::mutex> hold(BaseLock());
  return base;
}

// Replaces the pair when it is still `seen`; false when another thread re-based first.
bool ReplaceBase(KsClockBase& base, const KsClockBase& seen, const KsClockBase& next) {
  std::lock_guard<std::mutex> hold(BaseLock());
  if (base.systemTime != seen.systemTime || base.counter != seen.counter) return false;
  base = next;
  return true;
}

int64_t Elapsed(const KsClockSource& source, int64_t from, int64_t to) {
  if (source.frequency <= 0) return 0;
  return (to - from) * 10000000 / source.frequency;
}

// The precise system time, the clock the engine stamps its commits with: the coarse one lags it by up to a tick
// (milliseconds), so a moment read just after a commit could lie before the commit's own.
uint64_t SystemNow(void*) {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

int64_t CounterNow(void*) {
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

KsClockBase& ProcessBase() {
  static KsClockBase base;
  return base;
}

}  // namespace

int64_t KsGetPerformanceFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER value{};
    return QueryPerformanceFrequency(&value) ? static_cast<int64_t>(value.QuadPart) : int64_t{-1};
  }();
  return frequency;
}

uint64_t KsReadPreciseFileTime(const KsClockSource& source, KsClockBase& base) {
  for (;;) {
    const KsClockBase seen = ReadBase(base);
    const uint64_t now = source.system(source.context);
    const int64_t count = source.counter(source.context);
    if (now == seen.systemTime) {
      const int64_t elapsed = Elapsed(source, seen.counter, count);
      if (elapsed <= kOneMillisecond) return now + elapsed;
      if (source.system(source.context) == now) return now + elapsed;
      continue;
    }
    if (ReplaceBase(base, seen, KsClockBase{now, count})) return now;
  }
}

uint64_t KsGetPreciseSystemFileTime() {
  const KsClockSource source{SystemNow, CounterNow, KsGetPerformanceFrequency(), nullptr};
  return KsReadPreciseFileTime(source, ProcessBase());
}

DATE KsFileTimeToDate(uint64_t fileTime) {
  return static_cast<double>(static_cast<int64_t>(fileTime - kDateEpochFileTime)) / kFileTimePerDay;
}

DATE KsGetPreciseSystemDate() { return KsFileTimeToDate(KsGetPreciseSystemFileTime()); }
