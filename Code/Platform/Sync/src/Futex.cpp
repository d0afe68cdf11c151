#include "Futex.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cvsync {
namespace {

#ifndef SYS_futex_waitv
constexpr long kSysFutexWaitv = 449;
#else
constexpr long kSysFutexWaitv = SYS_futex_waitv;
#endif

struct WaitvEntry {  // the kernel's struct futex_waitv
  uint64_t val;
  uint64_t uaddr;
  uint32_t flags;
  uint32_t reserved;
};

std::atomic<bool> g_noWaitv{false};

timespec RelativeTimespec(int64_t ms) {
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (ms % 1000) * 1000000;
  return ts;
}

}  // namespace

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, int64_t timeoutMs) {
  timespec ts = RelativeTimespec(timeoutMs < 0 ? 0 : timeoutMs);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, timeoutMs < 0 ? nullptr : &ts,
          nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void FutexWaitAny(std::atomic<uint32_t>* const* words, const uint32_t* expected, int count, int64_t timeoutMs) {
  if (count == 1) return FutexWait(words[0], expected[0], timeoutMs);
  if (!g_noWaitv.load(std::memory_order_relaxed)) {
    WaitvEntry entries[128];
    for (int i = 0; i < count; ++i) {
      entries[i] = {expected[i], reinterpret_cast<uint64_t>(words[i]), FUTEX_32, 0};
    }
    timespec abs;
    if (timeoutMs >= 0) {
      clock_gettime(CLOCK_MONOTONIC, &abs);
      abs.tv_sec += timeoutMs / 1000;
      abs.tv_nsec += (timeoutMs % 1000) * 1000000;
      if (abs.tv_nsec >= 1000000000) {
        abs.tv_sec += 1;
        abs.tv_nsec -= 1000000000;
      }
    }
    long rc = syscall(kSysFutexWaitv, entries, count, 0, timeoutMs < 0 ? nullptr : &abs, CLOCK_MONOTONIC);
    if (rc >= 0 || errno != ENOSYS) return;
    g_noWaitv.store(true, std::memory_order_relaxed);
  }
  // Polling fallback: wait on the first word, one millisecond at a time.
  int64_t slice = timeoutMs < 0 || timeoutMs > 1 ? 1 : timeoutMs;
  FutexWait(words[0], expected[0], slice);
}

}  // namespace cvsync
