#include <Base/CvSpinBudget.h>

#include <Base/SystemInfo.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

constexpr int64_t kWindowNs = 200'000;           // about two local round trips
constexpr int64_t kDescheduledNs = 50'000;        // a gap between two looks that polling alone never makes
constexpr int kMissesBeforeQuiet = 8;             // polls in a row whose window passed in vain
constexpr int64_t kShortestQuietNs = 1'000'000;   // how long the process stops polling, doubled each time it
constexpr int64_t kLongestQuietNs = 64'000'000;   // stops again and halved by each poll that succeeds

std::atomic<int64_t> gQuietUntil{0};
std::atomic<int64_t> gQuietNs{kShortestQuietNs};
std::atomic<int> gMisses{0};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The processors this process may run on, not the machine's: a process held to one cannot poll usefully.
bool SeveralProcessors() {
  static const bool several = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 1;
  }();
  return several;
}

void StopPolling(int64_t now) {
  const int64_t quiet = gQuietNs.load(std::memory_order_relaxed);
  gQuietUntil.store(now + quiet, std::memory_order_relaxed);
  gQuietNs.store(std::min(quiet * 2, kLongestQuietNs), std::memory_order_relaxed);
}

void Succeeded() {
  gMisses.store(0, std::memory_order_relaxed);
  const int64_t quiet = gQuietNs.load(std::memory_order_relaxed);
  if (quiet > kShortestQuietNs) gQuietNs.store(std::max(quiet / 2, kShortestQuietNs), std::memory_order_relaxed);
}

}  // namespace

CvSpinBudget::CvSpinBudget() { start_ = last_ = NowNs(); }

CvSpinBudget::~CvSpinBudget() {
  if (!ended_) Succeeded();
}

void CvSpinBudget::Restart() {
  if (!ended_) Succeeded();
  ended_ = false;
  start_ = last_ = NowNs();
}

bool CvSpinBudget::Continue() {
  if (ended_) return false;
  const int64_t now = NowNs();
  const bool heldUp = now - last_ > kDescheduledNs;
  last_ = now;
  if (!SeveralProcessors() || now < gQuietUntil.load(std::memory_order_relaxed)) {
    ended_ = true;
  } else if (heldUp) {
    ended_ = true;
    StopPolling(now);
  } else if (now - start_ >= kWindowNs) {
    ended_ = true;
    if (gMisses.fetch_add(1, std::memory_order_relaxed) + 1 >= kMissesBeforeQuiet) {
      gMisses.store(0, std::memory_order_relaxed);
      StopPolling(now);
    }
  }
  return !ended_;
}
