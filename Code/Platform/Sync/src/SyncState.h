// The state of a waitable object. For a named object it lives in a page of a file under run/objects that
// every process using the name maps shared; for an unnamed one in private memory; the code is the same.
//
// Protection: `lock` (a robust, process-shared mutex: a process dying inside it leaves it consistent for
// the next locker) guards the fields from manualReset to pulse. `seq` is changed (and futex-woken) after
// every state change, so waiters sleep on it without missing a change made after they looked. The holder
// list is guarded by the file lock (flock) of the object's file instead, and is unused for unnamed objects.
//
// Owners and holders of a named object are told apart by their slot, not their process id (ids are reused
// and differ between pid namespaces): each process using the file holds a lock on its slot's byte of the
// file for as long as it maps it, which the kernel drops when the process ends. Slot 0 is the process's
// own in unnamed objects.
//
// Invariants: a mutex has ownerTid == 0 iff recursion == 0; an event's count is 0 or 1; a semaphore's
// count stays within [0, maxCount]; a thread's count turns 1 once, when the thread ends.
#pragma once

#include <Sync/KernelObject.h>

#include <atomic>
#include <pthread.h>

struct CvSyncState {
  uint32_t magic;
  uint32_t kind;  // CvObjectType
  pthread_mutex_t lock;
  std::atomic<uint32_t> seq;
  uint32_t manualReset;
  int32_t count;  // event: signalled; semaphore: units; thread: ended
  int32_t maxCount;
  int32_t ownerPid;  // mutex owner's process (for diagnosis only), 0 when free
  int32_t ownerTid;
  uint32_t ownerSlot;  // the owner process's slot (named objects; 0 in unnamed ones)
  uint32_t recursion;
  uint32_t abandoned;  // the last owner ended holding it; the next acquirer is told so
  uint32_t holderCount;
  struct Holder {
    int32_t pid;  // for diagnosis only
    uint32_t slot;
  } holders[1];  // holderCount entries follow in the page (named objects only)
};

namespace cvsync {

constexpr uint32_t kStateMagic = 0x32565343;  // "CSV2"
constexpr size_t kStatePageSize = 4096;
constexpr uint32_t kMaxHolders =
    (kStatePageSize - offsetof(CvSyncState, holders)) / sizeof(CvSyncState::Holder);

// Initialises a zeroed state (the robust mutex included).
void InitState(CvSyncState* s, CvObjectType kind, bool manualReset, int32_t count, int32_t maxCount);

// Holds s->lock; repairs it when its previous holder died inside.
class StateLock {
 public:
  explicit StateLock(CvSyncState* s);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  CvSyncState* s_;
};

// The same lock for callers holding several at once (wait-all), in OrderKey order.
void LockState(CvSyncState* s);
void UnlockState(CvSyncState* s);

// After a change under the lock: bumps seq and wakes every waiter (they re-check).
void Publish(CvSyncState* s);

class CvNamedMapping;

// The calling thread as a state records owners: its thread id and its process's slot in the object (0 and
// no mapping for unnamed objects, which only this process sees).
struct CvCaller {
  int32_t pid;  // recorded beside an owner for diagnosis
  int32_t tid;
  uint32_t slot;
  const CvNamedMapping* mapping;
};

enum class Take { No, Yes, Abandoned };
// Under the lock: whether the caller can acquire s now; with apply, acquires it (mutex ownership,
// semaphore unit, auto-reset). A mutex whose owner process is gone counts as abandoned.
Take TryTake(CvSyncState* s, const CvCaller& caller, bool apply);
// Under the lock: a mutex owned by another process (waits then re-check its owner periodically).
bool OwnedByOtherProcess(const CvSyncState* s, const CvCaller& caller);
// Under the lock: whether caller's thread owns the mutex s.
bool OwnedBy(const CvSyncState* s, const CvCaller& caller);
// Under the lock: frees a mutex whose owner ended holding it; the next acquirer is told it was abandoned.
void AbandonOwnership(CvSyncState* s);

}  // namespace cvsync
