// The departure gate: a call waits for the departures begun before it arrived that hold up its apartment,
// whatever order they end in, and for none begun after it.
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

// A departure holds up the calls of the apartments its scope names, those of an apartment not named, and those of
// an apartment whose first call came after it began; one that reached the peer otherwise holds up every call.
TEST_F(DepartureGateTest, ADepartureHoldsUpOnlyTheCallsOfTheApartmentsThatHadTheObject) {
  for (uint64_t apartment : {1, 2, 3}) EXPECT_TRUE(gate_.Pending(apartment) == nullptr);  // the peer's threads call
  DepartureScope firstThread;
  firstThread.Note(1);
  const uint64_t released = gate_.Begin(firstThread);
  EXPECT_TRUE(gate_.Pending(2) == nullptr);  // another apartment of the peer goes on
  auto newcomer = gate_.Pending(4);          // a thread that started after the release: it waits as all did
  ASSERT_TRUE(newcomer != nullptr);
  kj::Promise<void> newcomerCall = kj::mv(KJ_ASSERT_NONNULL(newcomer));
  auto own = gate_.Pending(1);
  auto unnamed = gate_.Pending(0);
  ASSERT_TRUE(own != nullptr);
  ASSERT_TRUE(unnamed != nullptr);
  kj::Promise<void> ownCall = kj::mv(KJ_ASSERT_NONNULL(own));
  kj::Promise<void> unnamedCall = kj::mv(KJ_ASSERT_NONNULL(unnamed));

  const uint64_t everyone = gate_.Begin();  // an object that reached the peer otherwise
  auto second = gate_.Pending(2);
  ASSERT_TRUE(second != nullptr);
  kj::Promise<void> secondCall = kj::mv(KJ_ASSERT_NONNULL(second));

  std::thread([&] { gate_.End(released); }).join();
  EXPECT_TRUE(Ready(ownCall));      // came before the second departure: waits for none of it
  EXPECT_TRUE(Ready(unnamedCall));
  EXPECT_TRUE(Ready(newcomerCall));
  EXPECT_FALSE(Ready(secondCall));
  gate_.End(everyone);
  EXPECT_TRUE(Ready(secondCall));

  // The newcomer is known now: a later departure of another apartment's object lets it go.
  const uint64_t another = gate_.Begin(firstThread);
  EXPECT_TRUE(gate_.Pending(4) == nullptr);
  gate_.End(another);

  // An apartment not named once makes the scope everyone's.
  DepartureScope mixed;
  mixed.Note(1);
  mixed.Note(0);
  const uint64_t last = gate_.Begin(mixed);
  auto third = gate_.Pending(3);
  ASSERT_TRUE(third != nullptr);
  kj::Promise<void> thirdCall = kj::mv(KJ_ASSERT_NONNULL(third));
  EXPECT_FALSE(Ready(thirdCall));
  gate_.End(last);
  EXPECT_TRUE(Ready(thirdCall));
  EXPECT_TRUE(gate_.Pending(3) == nullptr);
}

// An apartment noted again takes no room; past eight apartments the scope holds up everyone.
TEST(DepartureScopeTest, AScopeHoldsUpItsApartmentsAndPastEightEveryone) {
  DepartureScope one;
  for (int i = 0; i < 20; ++i) one.Note(1);
  EXPECT_TRUE(one.HoldsUp(1));
  EXPECT_TRUE(one.HoldsUp(0));  // a call not named waits for every departure
  EXPECT_FALSE(one.HoldsUp(2));

  DepartureScope eight;
  for (uint64_t apartment = 1; apartment <= 8; ++apartment) eight.Note(apartment);
  EXPECT_TRUE(eight.HoldsUp(8));
  EXPECT_FALSE(eight.HoldsUp(9));
  eight.Note(9);
  EXPECT_TRUE(eight.HoldsUp(10));
}

}  // namespace
