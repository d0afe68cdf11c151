// SRWLOCK: the low 32 bits of Ptr are a futex word. Bit 31: held exclusive; bit 30: someone sleeps;
// bits 0-29: shared holders. Readers wait while a writer holds it, writers while anyone holds it; every
// release that frees the lock with sleepers wakes them all and they compete again.
#include <Sync/CriticalSection.h>

#include "Futex.h"

#include <atomic>

namespace {

constexpr uint32_t kExclusive = 0x80000000u;
constexpr uint32_t kSleepers = 0x40000000u;
constexpr uint32_t kReaders = 0x3FFFFFFFu;

std::atomic<uint32_t>* Word(PSRWLOCK lock) {
  static_assert(sizeof(PVOID) == 8, "little-endian 64-bit layout expected");
  return reinterpret_cast<std::atomic<uint32_t>*>(&lock->Ptr);
}

bool TryShared(std::atomic<uint32_t>* w, uint32_t& v) {
  v = w->load(std::memory_order_relaxed);
  while (!(v & kExclusive)) {
    if (w->compare_exchange_weak(v, v + 1, std::memory_order_acquire)) return true;
  }
  return false;
}

bool TryExclusive(std::atomic<uint32_t>* w, uint32_t& v) {
  v = w->load(std::memory_order_relaxed);
  while (!(v & (kExclusive | kReaders))) {
    if (w->compare_exchange_weak(v, v | kExclusive, std::memory_order_acquire)) return true;
  }
  return false;
}

// Marks that a thread is about to sleep on the current value v and sleeps.
void SleepOn(std::atomic<uint32_t>* w, uint32_t v) {
  if (!(v & kSleepers) && !w->compare_exchange_strong(v, v | kSleepers, std::memory_order_relaxed)) return;
  cvsync::FutexWait(w, v | kSleepers, -1);
}

}  // namespace

extern "C" {

void InitializeSRWLock(PSRWLOCK lock) { lock->Ptr = nullptr; }

void AcquireSRWLockShared(PSRWLOCK lock) {
  std::atomic<uint32_t>* w = Word(lock);
  uint32_t v;
  while (!TryShared(w, v)) SleepOn(w, v);
}

void AcquireSRWLockExclusive(PSRWLOCK lock) {
  std::atomic<uint32_t>* w = Word(lock);
  uint32_t v;
  while (!TryExclusive(w, v)) SleepOn(w, v);
}

BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock) {
  uint32_t v;
  return TryShared(Word(lock), v) ? 1 : 0;
}

BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock) {
  uint32_t v;
  return TryExclusive(Word(lock), v) ? 1 : 0;
}

void ReleaseSRWLockShared(PSRWLOCK lock) {
  std::atomic<uint32_t>* w = Word(lock);
  uint32_t v = w->load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = v - 1;
    if ((next & kReaders) == 0) next &= ~kSleepers;
  } while (!w->compare_exchange_weak(v, next, std::memory_order_release));
  if ((v & kSleepers) && !(next & kSleepers)) cvsync::FutexWakeAll(w);
}

void ReleaseSRWLockExclusive(PSRWLOCK lock) {
  std::atomic<uint32_t>* w = Word(lock);
  if (w->exchange(0, std::memory_order_release) & kSleepers) cvsync::FutexWakeAll(w);
}

}  // extern "C"
