#include "EngineIdleWait.h"

#include <Counters/Pdh.h>
#include <Base/Time.h>

#include <array>
#include <iterator>
#include <vector>

namespace {

constexpr size_t kCounterCount = std::size(EngineIdleWait::kCounters);

// Every instance's value of one counter in the last collection; false when it cannot be read.
bool ReadInstances(PDH_HCOUNTER counter, std::vector<LONGLONG>* values) {
  // Up to 16 instances fit here; more are read into a buffer of the size asked for.
  PDH_FMT_COUNTERVALUE_ITEM_W fixed[16 * 4];
  DWORD size = sizeof fixed;
  DWORD count = 0;
  PDH_FMT_COUNTERVALUE_ITEM_W* items = fixed;
  std::vector<unsigned char> larger;
  PDH_STATUS status = PdhGetFormattedCounterArrayW(counter, PDH_FMT_LARGE, &size, &count, items);
  if (status == PDH_MORE_DATA) {
    larger.resize(size);
    items = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(larger.data());
    status = PdhGetFormattedCounterArrayW(counter, PDH_FMT_LARGE, &size, &count, items);
  }
  if (status != ERROR_SUCCESS) return false;
  values->clear();
  for (DWORD i = 0; i < count; ++i) values->push_back(items[i].FmtValue.largeValue);
  return true;
}

class Query {
 public:
  Query() {
    if (PdhOpenQueryW(nullptr, 0, &query_) != ERROR_SUCCESS) {
      query_ = nullptr;
      return;
    }
    for (size_t i = 0; i < kCounterCount; ++i) {
      if (PdhAddEnglishCounterW(query_, EngineIdleWait::kCounters[i], 0, &counters_[i]) != ERROR_SUCCESS) {
        PdhCloseQuery(query_);
        query_ = nullptr;
        return;
      }
    }
  }
  ~Query() {
    if (query_) PdhCloseQuery(query_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool Open() const { return query_ != nullptr; }
  bool Collect() { return PdhCollectQueryData(query_) == ERROR_SUCCESS; }
  // Reads the last collection; *active tells whether it shows activity against the previous one (the counters
  // after the first that shows it are not read). False when a counter cannot be read.
  bool Compare(bool* active) { return Read(active, true); }
  // Reads every counter of the last collection as the base of the next comparison.
  bool ReadBase() {
    bool active = false;
    return Read(&active, false);
  }

 private:
  bool Read(bool* active, bool stopAtActivity) {
    *active = false;
    for (size_t i = 0; i < kCounterCount && !(stopAtActivity && *active); ++i) {
      std::vector<LONGLONG> values;
      if (!ReadInstances(counters_[i], &values)) return false;
      if (values.size() != previous_[i].size()) {
        *active = true;
      } else {
        for (size_t k = 0; k < values.size() && !*active; ++k) {
          *active = i == 0 ? values[k] != 0 : values[k] != previous_[i][k];
        }
      }
      previous_[i] = std::move(values);
    }
    return true;
  }

  PDH_HQUERY query_ = nullptr;
  std::array<PDH_HCOUNTER, kCounterCount> counters_{};
  std::array<std::vector<LONGLONG>, kCounterCount> previous_;
};

}  // namespace

unsigned EngineIdleWait::Wait(const std::function<void()>& checkpoint, DWORD interval, unsigned maxSamples) {
  Query query;
  if (!query.Open() || !query.Collect()) return 0;
  // The first collection is the base the samples are compared with.
  if (!query.ReadBase()) return 0;
  bool active = false;
  unsigned samples = 0;
  while (samples < maxSamples) {
    Sleep(interval);
    if (checkpoint) checkpoint();
    ++samples;
    if (!query.Collect() || !query.Compare(&active) || !active) break;
  }
  return samples;
}
