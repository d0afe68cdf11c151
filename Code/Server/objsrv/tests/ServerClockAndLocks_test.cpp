// The layer's clock (interpolation between system-clock ticks, the DATE conversion) and the root-creation lock
// (never waited for; re-entered by its owner).
#include "KsPreciseTime.h"
#include "KsRootCreationLock.h"

#include <Base/Time.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A scripted clock: the system time and the counter are whatever the test sets (frequency 10 MHz, so one
// counter tick is one FILETIME unit).
struct ScriptedClock {
  uint64_t system = 0;
  int64_t counter = 0;
  int systemReads = 0;
  uint64_t tickAfterReads = 0;  // when nonzero, the system time moves to this value after the first read

  KsClockSource Source() {
    return KsClockSource{
        [](void* c) {
          auto* self = static_cast<ScriptedClock*>(c);
          uint64_t now = self->system;
          if (++self->systemReads == 1 && self->tickAfterReads) self->system = self->tickAfterReads;
          return now;
        },
        [](void* c) { return static_cast<ScriptedClock*>(c)->counter; }, 10000000, this};
  }
};

TEST(PreciseClock, TheFirstReadingIsTheSystemTimeItself) {
  ScriptedClock clock{5000000, 77};
  KsClockBase base;
  EXPECT_EQ(5000000u, KsReadPreciseFileTime(clock.Source(), base));
  EXPECT_EQ(5000000u, base.systemTime);
  EXPECT_EQ(77, base.counter);
}

TEST(PreciseClock, ReadingsWithinOneTickAddTheElapsedCounterTime) {
  ScriptedClock clock{5000000, 100};
  KsClockBase base;
  KsReadPreciseFileTime(clock.Source(), base);
  clock.counter = 350;  // 250 units later, same tick
  const uint64_t first = KsReadPreciseFileTime(clock.Source(), base);
  clock.counter = 900;
  const uint64_t second = KsReadPreciseFileTime(clock.Source(), base);
  EXPECT_EQ(5000250u, first);
  EXPECT_EQ(5000800u, second);
}

TEST(PreciseClock, MoreThanOneMillisecondWithoutATickIsTrustedOnlyWhileTheClockStillStands) {
  ScriptedClock clock{5000000, 0};
  KsClockBase base;
  KsReadPreciseFileTime(clock.Source(), base);
  clock.counter = 20000;  // 2 ms
  clock.systemReads = 0;
  EXPECT_EQ(5020000u, KsReadPreciseFileTime(clock.Source(), base));

  // The clock ticks between the reads: the loop starts again and re-bases on the new time.
  clock.systemReads = 0;
  clock.counter = 40000;
  clock.tickAfterReads = 5300000;
  clock.system = 5000000;
  EXPECT_EQ(5300000u, KsReadPreciseFileTime(clock.Source(), base));
  EXPECT_EQ(5300000u, base.systemTime);
  EXPECT_EQ(40000, base.counter);
}

TEST(PreciseClock, DatesOfKnownInstants) {
  const struct Case {
    uint64_t fileTime;
    double date;
  } cases[] = {
      {94353120000000000ULL, 0.0},                  // 1899-12-30 00:00 UTC
      {94353120000000000ULL + 2 * 864000000000ULL, 2.0},  // 1900-01-01 00:00 UTC
      {94353120000000000ULL - 864000000000ULL / 2, -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileTime);
    EXPECT_DOUBLE_EQ(c.date, KsFileTimeToDate(c.fileTime));
  }
}

TEST(PreciseClock, TheProcessClockRunsForwardAndNearTheSystemClock) {
  const DATE first = KsGetPreciseSystemDate();
  const DATE second = KsGetPreciseSystemDate();
  EXPECT_LE(first, second);
  EXPECT_GT(first, 40000.0);  // after 2009
  EXPECT_GT(KsGetPerformanceFrequency(), 0);
}

// The engine stamps each commit with the precise system time: a moment the object layer reads just after a commit
// must not lie before it, or a section opened at that moment would not see the commit.
TEST(PreciseClock, TheProcessClockIsNeverBehindThePreciseSystemTime) {
  for (int i = 0; i < 20000; ++i) {
    FILETIME before{};
    GetSystemTimePreciseAsFileTime(&before);
    const uint64_t system = (static_cast<uint64_t>(before.dwHighDateTime) << 32) | before.dwLowDateTime;
    const uint64_t read = KsGetPreciseSystemFileTime();
    ASSERT_GE(read, system) << "reading " << i << " is " << (system - read) / 10 << " us behind";
  }
}

TEST(RootCreationLock, TheOwnerEntersAgainAndOtherThreadsAreRefusedWithoutWaiting) {
  ASSERT_TRUE(KsIsLockFreeForCaller());
  ASSERT_TRUE(KsTryEnterLock());
  EXPECT_TRUE(KsTryEnterLock());
  EXPECT_TRUE(KsIsLockFreeForCaller());
  bool otherEntered = true;
  bool otherFree = true;
  std::thread other([&] {
    otherFree = KsIsLockFreeForCaller();
    otherEntered = KsTryEnterLock();
  });
  other.join();
  EXPECT_FALSE(otherFree);
  EXPECT_FALSE(otherEntered);
  KsLeaveRootCreationLock();
  KsLeaveRootCreationLock();
  std::thread after([&] {
    otherEntered = KsTryEnterLock();
    if (otherEntered) KsLeaveRootCreationLock();
  });
  after.join();
  EXPECT_TRUE(otherEntered);
}

}  // namespace
