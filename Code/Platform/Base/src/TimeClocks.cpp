// The process clocks and their test hooks. Readings are lock-free: the hooks publish their state through
// atomics, and a test changes them from one thread while others read.
#include "TimeCalendar.h"

#include <Base/Time.h>

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <mutex>

using namespace cvtime;

namespace {
std::atomic<int64_t> g_offset{0};
std::atomic<bool> g_frozen{false};
// Raw readings taken when the clocks were frozen, per source.
std::atomic<int64_t> g_frozenRealtime{0};
std::atomic<int64_t> g_frozenMonotonic{0};
std::mutex g_hookMutex;  // serializes the hooks, not the readings

int64_t ReadRaw(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

// Wall readings in ticks since 1601, monotonic ones in ticks since an arbitrary start.
int64_t Realtime(clockid_t id) {
  const int64_t raw = g_frozen.load(std::memory_order_acquire) ? g_frozenRealtime.load() : ReadRaw(id) + kUnixEpochTicks;
  return raw + g_offset.load(std::memory_order_relaxed);
}

int64_t Monotonic() {
  const int64_t raw = g_frozen.load(std::memory_order_acquire) ? g_frozenMonotonic.load() : ReadRaw(CLOCK_MONOTONIC);
  return raw + g_offset.load(std::memory_order_relaxed);
}

FILETIME ToFileTime(int64_t ticks) {
  const uint64_t v = static_cast<uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}
}  // namespace

void CvSetClockOffsetForTests(int64_t offset100ns) { g_offset.store(offset100ns); }

void CvFreezeClockForTests(bool frozen) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  if (frozen == g_frozen.load()) return;
  if (frozen) {
    g_frozenRealtime.store(ReadRaw(CLOCK_REALTIME) + kUnixEpochTicks);
    g_frozenMonotonic.store(ReadRaw(CLOCK_MONOTONIC));
  }
  g_frozen.store(frozen, std::memory_order_release);
}

extern "C" void GetSystemTimeAsFileTime(LPFILETIME fileTime) { *fileTime = ToFileTime(Realtime(CLOCK_REALTIME_COARSE)); }

extern "C" void GetSystemTimePreciseAsFileTime(LPFILETIME fileTime) {
  *fileTime = ToFileTime(Realtime(CLOCK_REALTIME));
}

extern "C" void GetSystemTime(LPSYSTEMTIME systemTime) {
  *systemTime = SystemTimeFromTicks(Realtime(CLOCK_REALTIME_COARSE));
}

extern "C" void GetLocalTime(LPSYSTEMTIME systemTime) {
  SYSTEMTIME universal = SystemTimeFromTicks(Realtime(CLOCK_REALTIME_COARSE));
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &universal, systemTime)) *systemTime = universal;
}

extern "C" BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = Monotonic();
  return TRUE;
}

extern "C" BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = kTicksPerSecond;
  return TRUE;
}

extern "C" DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

extern "C" ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(Monotonic() / kTicksPerMillisecond); }

extern "C" void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) {
      timespec day{86400, 0};
      nanosleep(&day, nullptr);
    }
  }
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
