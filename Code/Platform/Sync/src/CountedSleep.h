// A futex sleep that a waker can see coming: the sleeping thread counts itself among a word's sleepers for exactly
// the time of its futex wait, so the thread that changes the word makes the wake system call only when someone may
// sleep on it (the comment on CvMessageQueue::sleepers_ says why no wake-up is lost).
#pragma once

#include <atomic>
#include <cstdint>

namespace cvsync {

class CvCountedSleep {
 public:
  // Counts the caller in (a null counter counts nothing). Construct it after the sleeper has read the word and
  // checked its condition, right before the futex wait; the increment is sequentially consistent.
  explicit CvCountedSleep(std::atomic<uint32_t>* sleepers) : sleepers_(sleepers) {
    if (sleepers_) sleepers_->fetch_add(1, std::memory_order_seq_cst);
  }
  // Counts the caller out. Relaxed: a waker that still sees the old count only makes a wake nobody needed.
  ~CvCountedSleep() {
    if (sleepers_) sleepers_->fetch_sub(1, std::memory_order_relaxed);
  }
  CvCountedSleep(const CvCountedSleep&) = delete;
  CvCountedSleep& operator=(const CvCountedSleep&) = delete;

 private:
  std::atomic<uint32_t>* const sleepers_;
};

}  // namespace cvsync
