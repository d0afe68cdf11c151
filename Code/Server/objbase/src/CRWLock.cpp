#include "CRWLock.h"

CRWLock::CRWLock() { InitializeSRWLock(&lock_); }

CRWLock::~CRWLock() = default;

LONG CRWLock::AddRef() { return refs_.fetch_add(1) + 1; }

LONG CRWLock::Release() {
  LONG count = refs_.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return count;
}

// The mode is an argument, which the analysis cannot follow; the guards (CRWLock.h) state it to their callers.
void CRWLock::Lock(int shared) CV_NO_THREAD_SAFETY_ANALYSIS {
  if (shared) {
    AcquireSRWLockShared(&lock_);
  } else {
    AcquireSRWLockExclusive(&lock_);
    exclusive_.store(true);
  }
}

void CRWLock::Unlock() CV_NO_THREAD_SAFETY_ANALYSIS {
  // Only the exclusive holder can see true here: readers cannot hold the lock while it is set.
  if (exclusive_.load()) {
    exclusive_.store(false);
    ReleaseSRWLockExclusive(&lock_);
  } else {
    ReleaseSRWLockShared(&lock_);
  }
}
