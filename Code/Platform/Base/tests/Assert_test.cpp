// The invariant check: active where CORVANA_CHECKS is defined (Debug and the sanitizer build), where a broken
// invariant stops the process with its place and reason; elsewhere its condition is not even evaluated.
#include <Base/Assert.h>

#include <gtest/gtest.h>

namespace {

TEST(AssertDeathTest, AFailedCheckNamesThePlaceTheConditionAndTheReasonAndAborts) {
  EXPECT_DEATH(CvAssertionFailed("Hive.cpp", 12, "count > 0", "a key keeps its values"),
               "Hive.cpp:12: invariant broken: count > 0 \\(a key keeps its values\\)");
}

TEST(AssertDeathTest, TheMacroChecksOnlyInBuildsWithChecks) {
  int evaluated = 0;
  const auto holds = [&] { return ++evaluated > 0; };
  CV_ASSERT(holds(), "a condition that holds");
#if defined(CORVANA_CHECKS)
  EXPECT_EQ(1, evaluated);
  EXPECT_DEATH(CV_ASSERT(evaluated == 0, "a condition that does not hold"), "evaluated == 0");
#else
  EXPECT_EQ(0, evaluated);
  CV_ASSERT(evaluated == 99, "not evaluated, so not failed");
#endif
}

}  // namespace
