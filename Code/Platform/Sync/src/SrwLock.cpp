// SRWLOCK: Ptr is one 64-bit word. Its low 32 bits are the futex word: bit 31 held exclusive, bit 30 someone
// sleeps, bits 0-29 shared holders. Its high 32 bits count the writers waiting for it. Readers wait while a
// writer holds it or waits for it, so a steady stream of readers cannot starve a writer; writers wait while
// anyone holds it. Every release that frees the lock with sleepers wakes them all and they compete again
// (a woken reader that still sees a waiting writer sleeps again).
#include <Base/ThreadSafety.h>
#include <Sync/CriticalSection.h>

#include "Futex.h"

#include <atomic>

namespace {

constexpr uint64_t kExclusive = 0x80000000u;
constexpr uint64_t kSleepers = 0x40000000u;
constexpr uint64_t kReaders = 0x3FFFFFFFu;
constexpr uint64_t kHeld = kExclusive | kReaders;
constexpr uint64_t kOneWaitingWriter = 1ull << 32;
constexpr uint64_t kWaitingWriters = ~0ull << 32;

std::atomic<uint64_t>* Word(PSRWLOCK lock) {
  static_assert(sizeof(PVOID) == 8 && sizeof(std::atomic<uint64_t>) == 8, "one 64-bit word expected");
  return reinterpret_cast<std::atomic<uint64_t>*>(&lock->Ptr);
}

// The futex word: the low half of the little-endian 64-bit word.
std::atomic<uint32_t>* FutexWord(std::atomic<uint64_t>* w) { return reinterpret_cast<std::atomic<uint32_t>*>(w); }

bool TryShared(std::atomic<uint64_t>* w, uint64_t& v) {
  v = w->load(std::memory_order_relaxed);
  while (!(v & (kExclusive | kWaitingWriters))) {
    if (w->compare_exchange_weak(v, v + 1, std::memory_order_acquire)) return true;
  }
  return false;
}

// With waiting set, the caller is a counted waiting writer and stops being one when it gets the lock.
bool TryExclusive(std::atomic<uint64_t>* w, uint64_t& v, bool waiting) {
  v = w->load(std::memory_order_relaxed);
  while (!(v & kHeld)) {
    uint64_t next = (v | kExclusive) - (waiting ? kOneWaitingWriter : 0);
    if (w->compare_exchange_weak(v, next, std::memory_order_acquire)) return true;
  }
  return false;
}

// Marks that a thread is about to sleep on the current value v and sleeps (a changed value returns at once).
void SleepOn(std::atomic<uint64_t>* w, uint64_t v) {
  if (!(v & kSleepers) && !w->compare_exchange_strong(v, v | kSleepers, std::memory_order_relaxed)) return;
  cvsync::FutexWait(FutexWord(w), static_cast<uint32_t>(v | kSleepers), -1);
}

}  // namespace

extern "C" {

void InitializeSRWLock(PSRWLOCK lock) { lock->Ptr = nullptr; }

// The lock itself: the analysis checks its users (Sync/CriticalSection.h), not the lock word.
void AcquireSRWLockShared(PSRWLOCK lock) CV_NO_THREAD_SAFETY_ANALYSIS {
  std::atomic<uint64_t>* w = Word(lock);
  uint64_t v;
  while (!TryShared(w, v)) SleepOn(w, v);
}

void AcquireSRWLockExclusive(PSRWLOCK lock) CV_NO_THREAD_SAFETY_ANALYSIS {
  std::atomic<uint64_t>* w = Word(lock);
  uint64_t v;
  if (TryExclusive(w, v, false)) return;
  w->fetch_add(kOneWaitingWriter, std::memory_order_relaxed);
  while (!TryExclusive(w, v, true)) SleepOn(w, v);
}

BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock) CV_NO_THREAD_SAFETY_ANALYSIS {
  uint64_t v;
  return TryShared(Word(lock), v) ? 1 : 0;
}

BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock) CV_NO_THREAD_SAFETY_ANALYSIS {
  uint64_t v;
  return TryExclusive(Word(lock), v, false) ? 1 : 0;
}

void ReleaseSRWLockShared(PSRWLOCK lock) CV_NO_THREAD_SAFETY_ANALYSIS {
  std::atomic<uint64_t>* w = Word(lock);
  uint64_t v = w->load(std::memory_order_relaxed);
  uint64_t next;
  do {
    next = v - 1;
    if ((next & kReaders) == 0) next &= ~kSleepers;
  } while (!w->compare_exchange_weak(v, next, std::memory_order_release));
  if ((v & kSleepers) && !(next & kSleepers)) cvsync::FutexWakeAll(FutexWord(w));
}

void ReleaseSRWLockExclusive(PSRWLOCK lock) CV_NO_THREAD_SAFETY_ANALYSIS {
  std::atomic<uint64_t>* w = Word(lock);
  uint64_t v = w->fetch_and(kWaitingWriters, std::memory_order_release);  // keeps the waiting writers' count
  if (v & kSleepers) cvsync::FutexWakeAll(FutexWord(w));
}

}  // extern "C"
