#include "SyncState.h"

#include "Futex.h"
#include "NamedMapping.h"

#include <cerrno>

namespace cvsync {

void InitState(CvSyncState* s, CvObjectType kind, bool manualReset, int32_t count, int32_t maxCount) {
  s->kind = static_cast<uint32_t>(kind);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&s->lock, &attr);
  pthread_mutexattr_destroy(&attr);
  s->seq.store(0);
  s->manualReset = manualReset ? 1 : 0;
  s->count = count;
  s->maxCount = maxCount;
  s->magic = kStateMagic;
}

void LockState(CvSyncState* s) {
  if (pthread_mutex_lock(&s->lock) == EOWNERDEAD) pthread_mutex_consistent(&s->lock);
}

void UnlockState(CvSyncState* s) { pthread_mutex_unlock(&s->lock); }

StateLock::StateLock(CvSyncState* s) : s_(s) { LockState(s_); }

StateLock::~StateLock() { UnlockState(s_); }

void Publish(CvSyncState* s) {
  s->seq.fetch_add(1, std::memory_order_acq_rel);
  FutexWakeAll(&s->seq);
}

bool OwnedByOtherProcess(const CvSyncState* s, const CvCaller& caller) {
  return static_cast<CvObjectType>(s->kind) == CvObjectType::Mutex && s->ownerTid != 0 &&
         s->ownerSlot != caller.slot;
}

bool OwnedBy(const CvSyncState* s, const CvCaller& caller) {
  return s->ownerTid != 0 && s->ownerTid == caller.tid && s->ownerSlot == caller.slot;
}

void AbandonOwnership(CvSyncState* s) {
  s->ownerPid = s->ownerTid = 0;
  s->ownerSlot = 0;
  s->recursion = 0;
  s->abandoned = 1;
}

namespace {

Take TakeMutex(CvSyncState* s, const CvCaller& c, bool apply) {
  if (OwnedByOtherProcess(s, c) && c.mapping && !c.mapping->HolderAlive(s->ownerSlot)) AbandonOwnership(s);
  if (s->ownerTid == 0) {
    Take result = s->abandoned ? Take::Abandoned : Take::Yes;
    if (apply) {
      s->ownerPid = c.pid;
      s->ownerTid = c.tid;
      s->ownerSlot = c.slot;
      s->recursion = 1;
      s->abandoned = 0;
    }
    return result;
  }
  if (OwnedBy(s, c)) {
    if (apply) ++s->recursion;
    return Take::Yes;
  }
  return Take::No;
}

}  // namespace

Take TryTake(CvSyncState* s, const CvCaller& caller, bool apply) {
  switch (static_cast<CvObjectType>(s->kind)) {
    case CvObjectType::Mutex:
      return TakeMutex(s, caller, apply);
    case CvObjectType::Event:
      if (s->count <= 0) return Take::No;
      if (apply && !s->manualReset) s->count = 0;
      return Take::Yes;
    case CvObjectType::Semaphore:
      if (s->count <= 0) return Take::No;
      if (apply) --s->count;
      return Take::Yes;
    default:
      return s->count > 0 ? Take::Yes : Take::No;
  }
}

}  // namespace cvsync
