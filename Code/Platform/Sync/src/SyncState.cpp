#include "SyncState.h"

#include "Futex.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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

// A zombie (ended, not yet reaped by its parent) counts as dead: it holds nothing any more.
bool ProcessAlive(int32_t pid) {
  if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) return false;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = std::fopen(path, "r");
  if (!f) return true;
  char buffer[512];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = 0;
  const char* close = std::strrchr(buffer, ')');  // the state follows the parenthesised command name
  return !(close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'));
}

bool OwnedByOtherProcess(const CvSyncState* s, int32_t pid) {
  return static_cast<CvObjectType>(s->kind) == CvObjectType::Mutex && s->ownerPid != 0 && s->ownerPid != pid;
}

namespace {

Take TakeMutex(CvSyncState* s, int32_t pid, int32_t tid, bool apply) {
  if (s->ownerPid != 0 && s->ownerPid != pid && !ProcessAlive(s->ownerPid)) {
    s->ownerPid = s->ownerTid = 0;
    s->recursion = 0;
    s->abandoned = 1;
  }
  if (s->ownerTid == 0) {
    Take result = s->abandoned ? Take::Abandoned : Take::Yes;
    if (apply) {
      s->ownerPid = pid;
      s->ownerTid = tid;
      s->recursion = 1;
      s->abandoned = 0;
    }
    return result;
  }
  if (s->ownerPid == pid && s->ownerTid == tid) {
    if (apply) ++s->recursion;
    return Take::Yes;
  }
  return Take::No;
}

}  // namespace

Take TryTake(CvSyncState* s, int32_t pid, int32_t tid, bool apply) {
  switch (static_cast<CvObjectType>(s->kind)) {
    case CvObjectType::Mutex:
      return TakeMutex(s, pid, tid, apply);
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
