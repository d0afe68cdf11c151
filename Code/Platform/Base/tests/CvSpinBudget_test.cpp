#include <Base/CvSpinBudget.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(CvSpinBudget, APollThatNeverSucceedsEnds) {
  EXPECT_FALSE(CvSpinUntil([] { return false; }));
}

// A poller kept from running (here: a look that takes far longer than polling does) stops at its next look at
// the clock instead of polling on through its window.
TEST(CvSpinBudget, APollerThatWasHeldUpStopsAtItsNextLookAtTheClock) {
  int looks = 0;
  int looksAfterTheHold = 0;
  EXPECT_FALSE(CvSpinUntil([&] {
    if (++looks == 5) std::this_thread::sleep_for(std::chrono::microseconds(120));
    if (looks > 5) ++looksAfterTheHold;
    return false;
  }));
  EXPECT_LE(looksAfterTheHold, 32);
}

}  // namespace
