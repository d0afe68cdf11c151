#include "KsRootCreationLock.h"

#include <Base/ThreadSafety.h>
#include <Sync/CriticalSection.h>
#include <Sync/Thread.h>

namespace {

CRITICAL_SECTION& RootCreationLock() {
  static CRITICAL_SECTION* lock = [] {
    auto* made = new CRITICAL_SECTION;  // lives for the process: threads may still leave it at exit
    InitializeCriticalSection(made);
    return made;
  }();
  return *lock;
}

}  // namespace

// The try is one atomic step of the lock itself, so no thread can slip in between the owner test and the entry.
// Taken in one function and left in another (KsRootCreationLock.h pairs them): beyond the analysis.
bool KsTryEnterLock() CV_NO_THREAD_SAFETY_ANALYSIS { return TryEnterCriticalSection(&RootCreationLock()) != FALSE; }

bool KsIsLockFreeForCaller() {
  const auto owner = reinterpret_cast<uintptr_t>(RootCreationLock().OwningThread);
  return owner == 0 || owner == GetCurrentThreadId();
}

void KsLeaveRootCreationLock() CV_NO_THREAD_SAFETY_ANALYSIS { LeaveCriticalSection(&RootCreationLock()); }
