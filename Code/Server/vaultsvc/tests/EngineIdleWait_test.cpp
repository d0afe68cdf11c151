// The wait for idle engines over the counters the engines publish: which samples count as activity, and that the
// wait ends at the first quiet sample, at once without engines, and after its bound of samples at the latest.
#include "EngineIdleWait.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Counters/CounterPublisher.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The engine's performance object and its counters, in the order the wait reads them.
const std::vector<std::u16string> kCounterNames = {
    u"Snapshot",
    u"DB access - Logical Reads, compartments",
    u"DB access - Physical Writes, compartments",
    u"Snapshot - Physical Writes, KBytes",
    u"Page Cache - Updated compartments",
};

std::unique_ptr<CvCounterPublisher> Publish(const std::u16string& instance) {
  std::unique_ptr<CvCounterPublisher> engine;
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), CvCounterPublisher::Create(u"TW Quarrystore", instance, kCounterNames,
                                                                          &engine));
  return engine;
}

class EngineIdleWaitTest : public ::testing::Test {
 protected:
  // Waits with a short interval; before sample n (from 1) step(n) changes what the engines publish.
  unsigned WaitWith(const std::function<void(unsigned)>& step, unsigned maxSamples = 50) {
    unsigned sample = 0;
    return EngineIdleWait::Wait([&] { step(++sample); }, 1, maxSamples);
  }

  CvTempStateRoot root_;
};

TEST_F(EngineIdleWaitTest, TheWaitEndsAtTheFirstSampleWithoutActivity) {
  struct Case {
    const char* name;
    size_t counter;     // the counter changed
    LONGLONG value;     // set to this before each of the first `busy` samples (plus the sample number when rising)
    bool rising;
    unsigned busy;      // samples that show activity
  } cases[] = {
      {"a snapshot in progress", 0, 1, false, 3},
      {"logical reads go on", 1, 100, true, 2},
      {"physical writes go on", 2, 7, true, 4},
      {"snapshot writes go on", 3, 1, true, 1},
      {"the page cache is updated", 4, 5, true, 3},
      {"the counters stand still at non-zero values", 1, 100, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = Publish(u"main");
    ASSERT_TRUE(engine);
    engine->Set(c.counter, c.value);  // the first collection's values
    const unsigned samples = WaitWith([&](unsigned n) {
      if (n <= c.busy) engine->Set(c.counter, c.rising ? c.value + n : c.value);
      else if (c.counter == 0) engine->Set(0, 0);
    });
    EXPECT_EQ(c.busy + 1, samples);
  }
}

TEST_F(EngineIdleWaitTest, AnEngineThatComesOrGoesIsActivityOfItsOwn) {
  auto first = Publish(u"main");
  ASSERT_TRUE(first);
  std::unique_ptr<CvCounterPublisher> second;
  const unsigned samples = WaitWith([&](unsigned n) {
    if (n == 1) second = Publish(u"archive");
    if (n == 2) second.reset();
  });
  EXPECT_EQ(3u, samples);
}

TEST_F(EngineIdleWaitTest, WithoutEnginesTheWaitEndsAtOnceAndBusyEnginesAfterTheBound) {
  EXPECT_EQ(0u, WaitWith([](unsigned) {}));

  auto engine = Publish(u"main");
  ASSERT_TRUE(engine);
  engine->Set(0, 1);  // a snapshot that never ends
  EXPECT_EQ(5u, WaitWith([](unsigned) {}, 5));
}

}  // namespace
