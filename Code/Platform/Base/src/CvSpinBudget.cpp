#include <Base/CvSpinBudget.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int64_t kWindowNs = 200'000;        // about two local round trips
constexpr int64_t kDescheduledNs = 50'000;      // a gap between two looks that polling alone never makes
constexpr int64_t kShortestQuietNs = 1'000'000;  // how long the process stops polling after a descheduled poller,
constexpr int64_t kLongestQuietNs = 64'000'000;  // doubled each time it happens again, halved by each poll that
                                                 // ends undisturbed

std::atomic<int64_t> gQuietUntil{0};
std::atomic<int64_t> gQuietNs{kShortestQuietNs};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SeveralProcessors() {
  static const bool several = std::thread::hardware_concurrency() > 1;
  return several;
}

void QuietAfterDescheduling(int64_t now) {
  const int64_t quiet = gQuietNs.load(std::memory_order_relaxed);
  gQuietUntil.store(now + quiet, std::memory_order_relaxed);
  gQuietNs.store(std::min(quiet * 2, kLongestQuietNs), std::memory_order_relaxed);
}

void EaseQuiet() {
  const int64_t quiet = gQuietNs.load(std::memory_order_relaxed);
  if (quiet > kShortestQuietNs) gQuietNs.store(std::max(quiet / 2, kShortestQuietNs), std::memory_order_relaxed);
}

}  // namespace

CvSpinBudget::CvSpinBudget() { start_ = last_ = NowNs(); }

CvSpinBudget::~CvSpinBudget() {
  if (!descheduled_) EaseQuiet();
}

void CvSpinBudget::Restart() {
  if (!descheduled_) EaseQuiet();
  descheduled_ = false;
  start_ = last_ = NowNs();
}

bool CvSpinBudget::Continue() {
  const int64_t now = NowNs();
  if (now - last_ > kDescheduledNs && !descheduled_) {
    descheduled_ = true;
    QuietAfterDescheduling(now);
  }
  last_ = now;
  return !descheduled_ && SeveralProcessors() && now - start_ < kWindowNs &&
         now >= gQuietUntil.load(std::memory_order_relaxed);
}
