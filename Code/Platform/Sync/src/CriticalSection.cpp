// CRITICAL_SECTION: LockCount is a three-state futex word (0 free, 1 held, 2 held with waiters);
// OwningThread and RecursionCount are written only by the owner while it holds the word, and read by
// other threads (atomically) to detect recursion and for diagnostics.
#include <Base/ThreadSafety.h>
#include <Sync/CriticalSection.h>
#include <Sync/Thread.h>

#include "Futex.h"

#include <atomic>
#include <cstring>

static_assert(sizeof(CRITICAL_SECTION) == 40, "x64 layout");

namespace {

std::atomic<uint32_t>* Word(LPCRITICAL_SECTION cs) {
  return reinterpret_cast<std::atomic<uint32_t>*>(&cs->LockCount);
}

std::atomic_ref<HANDLE> Owner(LPCRITICAL_SECTION cs) { return std::atomic_ref<HANDLE>(cs->OwningThread); }

HANDLE SelfAsHandle() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId())); }

bool TryLockWord(std::atomic<uint32_t>* w) {
  uint32_t expected = 0;
  return w->compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void LockWord(std::atomic<uint32_t>* w, ULONG_PTR spins) {
  for (ULONG_PTR i = 0; i < spins; ++i) {
    if (TryLockWord(w)) return;
  }
  uint32_t c = 0;
  if (w->compare_exchange_strong(c, 1, std::memory_order_acquire)) return;
  if (c != 2) c = w->exchange(2, std::memory_order_acquire);
  while (c != 0) {
    cvsync::FutexWait(w, 2, -1);
    c = w->exchange(2, std::memory_order_acquire);
  }
}

void UnlockWord(std::atomic<uint32_t>* w) {
  if (w->exchange(0, std::memory_order_release) == 2) cvsync::FutexWakeOne(w);
}

void Take(LPCRITICAL_SECTION cs, HANDLE self) {
  Owner(cs).store(self, std::memory_order_relaxed);
  cs->RecursionCount = 1;
}

}  // namespace

extern "C" {

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionAndSpinCount(cs, 0); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  std::memset(cs, 0, sizeof(*cs));
  cs->SpinCount = spinCount & 0x00FFFFFF;
  return TRUE;
}

// The lock itself: the analysis checks its users (Sync/CriticalSection.h), not the lock word.
void EnterCriticalSection(LPCRITICAL_SECTION cs) CV_NO_THREAD_SAFETY_ANALYSIS {
  HANDLE self = SelfAsHandle();
  if (Owner(cs).load(std::memory_order_relaxed) == self) {
    ++cs->RecursionCount;
    return;
  }
  LockWord(Word(cs), cs->SpinCount);
  Take(cs, self);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) CV_NO_THREAD_SAFETY_ANALYSIS {
  HANDLE self = SelfAsHandle();
  if (Owner(cs).load(std::memory_order_relaxed) == self) {
    ++cs->RecursionCount;
    return TRUE;
  }
  if (!TryLockWord(Word(cs))) return FALSE;
  Take(cs, self);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) CV_NO_THREAD_SAFETY_ANALYSIS {
  if (Owner(cs).load(std::memory_order_relaxed) != SelfAsHandle()) return;
  if (--cs->RecursionCount > 0) return;
  cs->RecursionCount = 0;
  Owner(cs).store(nullptr, std::memory_order_relaxed);
  UnlockWord(Word(cs));
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {}

}  // extern "C"
