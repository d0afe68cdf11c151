// CvLockGuard: holds a CvMutex for its scope (std::lock_guard for the thread-safety analysis, Base/ThreadSafety.h).
#pragma once

#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>

class CV_SCOPED_CAPABILITY CvLockGuard {
 public:
  explicit CvLockGuard(CvMutex& mutex) CV_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~CvLockGuard() CV_RELEASE() { mutex_.unlock(); }
  CvLockGuard(const CvLockGuard&) = delete;
  CvLockGuard& operator=(const CvLockGuard&) = delete;

 private:
  CvMutex& mutex_;
};
