#include <TestSupport/FaultLoop.h>

#include <gtest/gtest.h>

#include <string>

uint64_t RunFaultLoop(uint64_t maxRuns, const std::function<FaultRun(uint64_t n)>& run,
                      const std::function<void(const FaultRun&)>& check) {
  for (uint64_t n = 1; n <= maxRuns; ++n) {
    FaultRun seen = run(n);
    SCOPED_TRACE("fault at counted call " + std::to_string(n) + ": " + (seen.Hit() ? seen.first : "none hit"));
    check(seen);
    if (!seen.Hit() || ::testing::Test::HasFailure()) return n;
  }
  ADD_FAILURE() << "the scenario still met its fault after " << maxRuns << " runs";
  return maxRuns;
}
