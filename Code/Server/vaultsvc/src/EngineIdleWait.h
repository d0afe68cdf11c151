// The wait for the database engines of this computer to become idle, at a server stop whose threads did not end
// in time: the engines' performance counters are sampled until a sample shows no activity, so that the process does
// not end while an engine is still writing for it. The engine publishes the counters (object "TW Quarrystore", one
// instance per engine); a computer without them ends the wait at once.
#pragma once

#include <Base/Types.h>

#include <functional>

class EngineIdleWait {
 public:
  // The counters, in the order they are read. A sample shows activity when the first one is not 0 in some instance,
  // when one of the others changed in some instance since the previous sample, or when a counter's number of
  // instances changed.
  static constexpr const char16_t* kCounters[] = {
      u"\\TW Quarrystore(*)\\Snapshot",
      u"\\TW Quarrystore(*)\\DB access - Logical Reads, compartments",
      u"\\TW Quarrystore(*)\\DB access - Physical Writes, compartments",
      u"\\TW Quarrystore(*)\\Snapshot - Physical Writes, KBytes",
      u"\\TW Quarrystore(*)\\Page Cache - Updated compartments",
  };
  static constexpr DWORD kSampleInterval = 3000;
  // After this many samples with activity the wait ends anyway (about 50 minutes).
  static constexpr unsigned kMaxSamples = 1000;

  // Samples every interval ms (after the first collection) until a sample without activity, a collection or read
  // that fails, or maxSamples samples; calls checkpoint before each sample. Returns the samples taken after the
  // first collection.
  static unsigned Wait(const std::function<void()>& checkpoint, DWORD interval = kSampleInterval,
                       unsigned maxSamples = kMaxSamples);
};
