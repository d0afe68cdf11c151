// CvMutex and CvLockGuard: the annotated lock holds as std::mutex does, for the guard's scope.
#include <Base/CvLockGuard.h>
#include <Base/CvMutex.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

bool FreeForAnotherThread(CvMutex& mutex) {
  bool taken = false;
  std::thread other([&] {
    taken = mutex.try_lock();
    if (taken) mutex.unlock();
  });
  other.join();
  return taken;
}

TEST(CvMutex, AGuardHoldsTheLockForItsScopeOnly) {
  CvMutex mutex;
  {
    CvLockGuard guard(mutex);
    EXPECT_FALSE(FreeForAnotherThread(mutex));
  }
  EXPECT_TRUE(FreeForAnotherThread(mutex));
}

}  // namespace
