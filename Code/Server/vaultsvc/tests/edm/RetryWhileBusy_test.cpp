// A section open refused as busy is asked again until it answers otherwise, its attempts are spent, or the pause
// between two attempts gives up.
#include "edm/KsRetryWhileBusy.h"

#include <gtest/gtest.h>

#include <objsrv/KsomErrors.h>

#include <algorithm>
#include <vector>

namespace {

TEST(RetryWhileBusy, AsksAgainOnlyWhileBusyAndAsLongAsThePauseAllows) {
  struct Case {
    const char* name;
    std::vector<HRESULT> answers;  // the open's answers in turn (the last one repeats)
    std::vector<HRESULT> pauses;   // the pause's answers in turn (the last one repeats)
    int attempts;
    HRESULT expected;
    int opens;  // how often the open was called
  };
  const HRESULT busy = KSOM_E_SERVERBUSY;
  const Case cases[] = {
      {"opened at once", {S_OK}, {S_OK}, 5, S_OK, 1},
      {"another failure is not asked again", {E_ACCESSDENIED}, {S_OK}, 5, E_ACCESSDENIED, 1},
      {"opened once the root is made", {busy, busy, S_OK}, {S_OK}, 5, S_OK, 3},
      {"a failure after busy answers is the answer", {busy, E_OUTOFMEMORY}, {S_OK}, 5, E_OUTOFMEMORY, 2},
      {"attempts spent", {busy}, {S_OK}, 4, busy, 4},
      {"the pause gives up", {busy}, {S_OK, S_FALSE}, 5, busy, 2},
      {"the pause fails", {busy}, {E_ABORT}, 5, E_ABORT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t opened = 0, paused = 0;
    const HRESULT hr = edm::KsRetryWhileBusy(
        [&] { return c.answers[std::min(opened++, c.answers.size() - 1)]; }, c.attempts,
        [&] { return c.pauses[std::min(paused++, c.pauses.size() - 1)]; });
    EXPECT_EQ(c.expected, hr);
    EXPECT_EQ(static_cast<size_t>(c.opens), opened);
  }
}

}  // namespace
