// The MTA's runtime pool: threads that run calls queued to the MTA from other apartments. A thread is added
// whenever more calls wait than threads are idle, so a call that waits for another queued call cannot stall
// the pool. A thread that has found no call for kIdleEnd leaves while more than kKeptIdle others are idle, so
// a burst of calls does not keep its threads for the life of the process.
#include "ApartmentState.h"

#include <Base/CvSpinBudget.h>
#include <Sync/Sync.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class MtaPool {
 public:
  void Post(void (*fn)(void*), void* ctx) {
    std::unique_lock<std::mutex> lock(mu_);
    queue_.push_back({fn, ctx});
    queued_.store(queue_.size(), std::memory_order_release);
    if (queue_.size() > idle_) {
      std::thread([this] { Serve(); }).detach();
      return;
    }
    // The polling thread takes the first item without a wake-up; any other needs a sleeping thread.
    if (spinning_ && !spinnerClaimed_) {
      spinnerClaimed_ = true;
      return;
    }
    // Woken after the lock is let go: a thread woken under it would only sleep again on the lock.
    lock.unlock();
    ready_.notify_one();
  }

 private:
  struct Item {
    void (*fn)(void*);
    void* ctx;
  };

  void Serve() {
    CvMarkPoolThread();
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      ++idle_;
      if (queue_.empty() && !spinning_) PollBeforeSleeping(lock);
      if (!WaitForCall(lock)) {
        --idle_;
        return;
      }
      --idle_;
      Item item = queue_.front();
      queue_.pop_front();
      queued_.store(queue_.size(), std::memory_order_release);
      lock.unlock();
      item.fn(item.ctx);
      lock.lock();
    }
  }

  // Waits until a call is queued: true then; false when this thread has waited kIdleEnd for none while more
  // than kKeptIdle threads were idle (itself included), so that it leaves.
  bool WaitForCall(std::unique_lock<std::mutex>& lock) {
    while (queue_.empty()) {
      if (ready_.wait_for(lock, kIdleEnd) == std::cv_status::timeout && queue_.empty() && idle_ > kKeptIdle) {
        return false;
      }
    }
    return true;
  }

  // One idle thread at a time polls for the next call for a short while before it sleeps: the next call of a
  // busy client comes sooner than a sleeping thread wakes.
  void PollBeforeSleeping(std::unique_lock<std::mutex>& lock) {
    spinning_ = true;
    lock.unlock();
    CvSpinUntil([this] { return queued_.load(std::memory_order_acquire) != 0; });
    lock.lock();
    spinning_ = spinnerClaimed_ = false;
  }

  static constexpr std::chrono::seconds kIdleEnd{10};
  static constexpr size_t kKeptIdle = 2;

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Item> queue_;        // guarded by mu_
  std::atomic<size_t> queued_{0};  // queue_'s size, for the polling thread
  size_t idle_ = 0;               // guarded by mu_
  bool spinning_ = false;         // guarded by mu_: an idle thread is polling
  bool spinnerClaimed_ = false;   // guarded by mu_: an item was left to the polling thread
};

MtaPool& Pool() {
  static MtaPool* pool = new MtaPool;  // never destroyed: its threads outlive static destruction
  return *pool;
}

}  // namespace

bool CvApartment::Post(void (*fn)(void*), void* ctx) {
  if (!Alive()) return false;
  if (mta_) {
    Pool().Post(fn, ctx);
    return true;
  }
  return CvPostThreadCall(threadId_, fn, ctx) != FALSE;
}
