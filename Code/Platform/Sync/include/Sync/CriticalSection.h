// In-process locks with the platform's layouts: CRITICAL_SECTION (recursive, 40 bytes) and SRWLOCK (one
// pointer, shared or exclusive, no upgrade, not recursive). Neither allocates; Delete is a no-op kept for
// symmetry. A thread blocked on either never pumps messages. Both are locks to the thread-safety analysis
// (Base/ThreadSafety.h); a critical section entered again by its owner is beyond it (the analysis has no
// recursive locks).
#pragma once

#include <Base/Export.h>
#include <Base/ThreadSafety.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

struct RTL_CRITICAL_SECTION_DEBUG;

struct CV_CAPABILITY("mutex") CRITICAL_SECTION {
  RTL_CRITICAL_SECTION_DEBUG* DebugInfo;
  LONG LockCount;       // lock word: 0 free, 1 held, 2 held with waiters
  LONG RecursionCount;  // owner's entries; only the owner touches it
  HANDLE OwningThread;  // owner's thread id (GetCurrentThreadId) as a handle-sized value, or 0 when free
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using RTL_CRITICAL_SECTION = CRITICAL_SECTION;

struct CV_CAPABILITY("mutex") SRWLOCK {
  PVOID Ptr;
};
using PSRWLOCK = SRWLOCK*;
#define SRWLOCK_INIT {nullptr}

extern "C" {
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);  // always TRUE
void EnterCriticalSection(LPCRITICAL_SECTION cs) CV_ACQUIRE(cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) CV_TRY_ACQUIRE(TRUE, cs);  // TRUE when entered (also recursively)
// Leaving a section the caller does not own is a caller bug; it is ignored rather than corrupting the lock.
void LeaveCriticalSection(LPCRITICAL_SECTION cs) CV_RELEASE(cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

void InitializeSRWLock(PSRWLOCK lock);
void AcquireSRWLockShared(PSRWLOCK lock) CV_ACQUIRE_SHARED(lock);
void AcquireSRWLockExclusive(PSRWLOCK lock) CV_ACQUIRE(lock);
void ReleaseSRWLockShared(PSRWLOCK lock) CV_RELEASE_SHARED(lock);
void ReleaseSRWLockExclusive(PSRWLOCK lock) CV_RELEASE(lock);
BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock) CV_TRY_ACQUIRE_SHARED(TRUE, lock);
BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock) CV_TRY_ACQUIRE(TRUE, lock);
}

CV_END_EXPORTS
