// The I/O thread's queue: work posted from many threads, while the thread sleeps and while it is awake running
// earlier work, runs once each, in each poster's order; a wake-up is never lost between one sleep and the next.
#include "RpcLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(RpcLoop, WorkPostedByManyThreadsRunsOnceEachInEachPostersOrder) {
  constexpr int kPosters = 4;
  constexpr int kItemsEach = 5000;
  std::vector<int> next(kPosters, 0);  // I/O thread only: the item each poster's next work item must carry
  int outOfOrder = 0;                  // I/O thread only
  std::mutex mutex;
  std::condition_variable changed;
  int ran = 0;  // guarded by mutex
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kItemsEach; ++i) {
        RpcLoop::Instance().Post([&, p, i] {
          if (next[p] != i) ++outOfOrder;
          next[p] = i + 1;
          std::lock_guard<std::mutex> lock(mutex);
          ++ran;
          changed.notify_all();
        });
        // Every so often the poster waits for its work to have run, so that later posts find the thread asleep.
        if (i % 64 == 63) RpcLoop::Instance().Run([] {});
      }
    });
  }
  for (auto& poster : posters) poster.join();
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return ran == kPosters * kItemsEach; }))
      << ran << " work items ran";
  lock.unlock();
  RpcLoop::Instance().Run([&] {
    EXPECT_EQ(0, outOfOrder);
    for (int p = 0; p < kPosters; ++p) EXPECT_EQ(kItemsEach, next[p]);
  });
}

// Each item is posted once the one before it has run, so the thread is mostly asleep when the next comes: more
// wake-ups than the wake-up pipe holds bytes (the loop empties it as it goes), and none of them may be lost.
TEST(RpcLoop, MoreWakeUpsThanTheWakeUpPipeHoldsAreEachServed) {
  constexpr int kItems = 6000;  // beyond the pipe's page of 4,096 bytes
  std::mutex mutex;
  std::condition_variable changed;
  int ran = 0;  // guarded by mutex
  for (int i = 0; i < kItems; ++i) {
    RpcLoop::Instance().Post([&] {
      std::lock_guard<std::mutex> lock(mutex);
      ++ran;
      changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return ran == i + 1; }))
        << "item " << i << " never ran";
  }
}

}  // namespace
