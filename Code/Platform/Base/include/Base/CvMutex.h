// CvMutex: std::mutex as a lock the thread-safety analysis knows (Base/ThreadSafety.h): fields it guards are
// marked CV_GUARDED_BY(mutex) and held through CvLockGuard (or std::lock_guard/std::unique_lock where a
// condition variable needs them; those the analysis does not see). Same behaviour and cost as std::mutex.
#pragma once

#include <Base/ThreadSafety.h>

#include <mutex>

class CV_CAPABILITY("mutex") CvMutex {
 public:
  CvMutex() = default;
  CvMutex(const CvMutex&) = delete;
  CvMutex& operator=(const CvMutex&) = delete;

  void lock() CV_ACQUIRE() { mutex_.lock(); }
  void unlock() CV_RELEASE() { mutex_.unlock(); }
  bool try_lock() CV_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};
