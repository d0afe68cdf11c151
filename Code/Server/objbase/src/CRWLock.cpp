#include "CRWLock.h"

CRWLock::CRWLock() { InitializeSRWLock(&lock_); }

CRWLock::~CRWLock() = default;

LONG CRWLock::AddRef() { return refs_.fetch_add(1) + 1; }

LONG CRWLock::Release() {
  LONG count = refs_.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return count;
}

void CRWLock::Lock(int shared) {
  if (shared) {
    AcquireSRWLockShared(&lock_);
  } else {
    AcquireSRWLockExclusive(&lock_);
    exclusive_.store(true);
  }
}

void CRWLock::Unlock() {
  // Only the exclusive holder can see true here: readers cannot hold the lock while it is set.
  if (exclusive_.load()) {
    exclusive_.store(false);
    ReleaseSRWLockExclusive(&lock_);
  } else {
    ReleaseSRWLockShared(&lock_);
  }
}
