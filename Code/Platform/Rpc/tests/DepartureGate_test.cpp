// The departure gate: a call waits for the departures begun before it arrived, whatever order they end in, and
// for none begun after it.
#include "DepartureGate.h"

#include <gtest/gtest.h>

#include <kj/async.h>
#include <kj/debug.h>

#include <memory>
#include <thread>

namespace {

// The I/O thread's side: a kj loop on the test's thread.
struct Loop {
  // True once the promise is fulfilled (the loop's queued events run first).
  bool Ready(kj::Promise<void>& promise) { return promise.poll(wait); }

  kj::EventLoop loop;
  kj::WaitScope wait{loop};
};

class DepartureGateTest : public ::testing::Test {
 protected:
  bool Ready(kj::Promise<void>& promise) { return loop_->Ready(promise); }

  std::unique_ptr<Loop> loop_ = std::make_unique<Loop>();
  DepartureGate gate_;
};

TEST_F(DepartureGateTest, ACallGoesAtOnceWhenNoDepartureIsUnderWay) {
  EXPECT_TRUE(gate_.Pending() == nullptr);
  gate_.End(gate_.Begin());
  EXPECT_TRUE(gate_.Pending() == nullptr);
}

TEST_F(DepartureGateTest, ACallWaitsForEveryEarlierDepartureInAnyOrderButNotForLaterOnes) {
  const uint64_t first = gate_.Begin();
  const uint64_t second = gate_.Begin();
  auto waiting = gate_.Pending();
  ASSERT_TRUE(waiting != nullptr);
  kj::Promise<void> call = kj::mv(KJ_ASSERT_NONNULL(waiting));
  const uint64_t later = gate_.Begin();  // a release that arrived after the call

  gate_.End(second);
  EXPECT_FALSE(Ready(call));
  std::thread([&] { gate_.End(first); }).join();  // departures end on their apartments' threads
  EXPECT_TRUE(Ready(call));

  // The later departure still holds back the calls that arrive from now on, and only them.
  auto next = gate_.Pending();
  ASSERT_TRUE(next != nullptr);
  kj::Promise<void> nextCall = kj::mv(KJ_ASSERT_NONNULL(next));
  EXPECT_FALSE(Ready(nextCall));
  gate_.End(later);
  EXPECT_TRUE(Ready(nextCall));
  EXPECT_TRUE(gate_.Pending() == nullptr);
}

}  // namespace
