// The reader/writer lock: its self-destruction at the last reference and shared versus exclusive holds.
#include "CRWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(RWLock, ReleaseOfAFreshHeapLockDestroysIt) {
  CRWLock* lock = new CRWLock();
  EXPECT_EQ(2, lock->AddRef());
  EXPECT_EQ(1, lock->Release());
  EXPECT_EQ(0, lock->Release());
}

TEST(RWLock, ReadersShareAndAWriterWaitsForBoth) {
  CRWLock lock;
  std::atomic<int> readers{0};
  std::atomic<bool> release{false};
  std::atomic<bool> writerIn{false};
  auto reader = [&] {
    CReaderLock hold(lock);
    ++readers;
    while (!release) std::this_thread::yield();
  };
  std::thread first(reader);
  std::thread second(reader);
  while (readers < 2) std::this_thread::yield();  // both inside at once
  std::thread writer([&] {
    CWriterLock hold(lock);
    writerIn = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(writerIn);
  release = true;
  first.join();
  second.join();
  writer.join();
  EXPECT_TRUE(writerIn);
  CWriterLock again(lock);  // the guards left the lock free
}

}  // namespace
