// CRWLock: the shared/exclusive lock of the object layer, reference counted so that a guard keeps the lock it
// holds alive. The module's static locks start with a count of 1 that is never given back. Use it through
// CReaderLock and CWriterLock (scope guards: reference + acquire, then release + dereference).
//
// Many readers or one writer; waits have no time-out; a thread holding it shared must not ask for it exclusive
// (the lock does not convert). To the thread-safety analysis (Base/ThreadSafety.h) it is a lock and the guards
// hold it shared or exclusive; Lock and Unlock, which take the mode as an argument, are beyond it.
#pragma once

#include <Base/ThreadSafety.h>
#include <Base/Types.h>
#include <Sync/CriticalSection.h>

#include <atomic>

class CV_CAPABILITY("mutex") CRWLock {
 public:
  CRWLock();
  virtual ~CRWLock();
  CRWLock(const CRWLock&) = delete;
  CRWLock& operator=(const CRWLock&) = delete;

  // The new count. Release destroys a heap lock at 0 (only heap locks may reach 0).
  LONG AddRef();
  LONG Release();
  // shared != 0: shared hold; else exclusive. Waits.
  void Lock(int shared);
  // Ends the hold this thread took with Lock.
  void Unlock();

 private:
  std::atomic<LONG> refs_{1};
  SRWLOCK lock_;
  // Whether the current holders hold it exclusively (only written by the exclusive holder).
  std::atomic<bool> exclusive_{false};
};

class CV_SCOPED_CAPABILITY CReaderLock {
 public:
  // The analysis cannot follow Lock(1) and Unlock (the mode is an argument): the guard states what they do.
  explicit CReaderLock(CRWLock& lock) CV_ACQUIRE_SHARED(lock) CV_NO_THREAD_SAFETY_ANALYSIS : lock_(lock) {
    lock_.AddRef();
    lock_.Lock(1);
  }
  ~CReaderLock() CV_RELEASE() CV_NO_THREAD_SAFETY_ANALYSIS {
    lock_.Unlock();
    lock_.Release();
  }
  CReaderLock(const CReaderLock&) = delete;
  CReaderLock& operator=(const CReaderLock&) = delete;

 private:
  CRWLock& lock_;
};

class CV_SCOPED_CAPABILITY CWriterLock {
 public:
  explicit CWriterLock(CRWLock& lock) CV_ACQUIRE(lock) CV_NO_THREAD_SAFETY_ANALYSIS : lock_(lock) {
    lock_.AddRef();
    lock_.Lock(0);
  }
  ~CWriterLock() CV_RELEASE() CV_NO_THREAD_SAFETY_ANALYSIS {
    lock_.Unlock();
    lock_.Release();
  }
  CWriterLock(const CWriterLock&) = delete;
  CWriterLock& operator=(const CWriterLock&) = delete;

 private:
  CRWLock& lock_;
};
