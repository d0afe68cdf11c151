// The MTA's runtime pool: threads that run calls queued to the MTA from other apartments. A thread is added
// whenever more calls wait than threads are idle, so a call that waits for another queued call cannot stall
// the pool. A thread that has found no call for kIdleEnd leaves while more than kKeptIdle others are idle, so
// a burst of calls does not keep its threads for the life of the process.
#include "ApartmentState.h"

#include <Sync/Sync.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <linux/futex.h>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

class MtaPool {
 public:
  void Post(void (*fn)(void*), void* ctx) {
    std::unique_lock<std::mutex> lock(mu_);
    queue_.push_back({fn, ctx});
    if (queue_.size() > idle_) {
      std::thread([this] { Serve(); }).detach();
      return;
    }
    // Woken after the lock is let go: a thread woken under it would only sleep again on the lock.
    lock.unlock();
    WakeOne();
  }

 private:
  struct Item {
    void (*fn)(void*);
    void* ctx;
  };

  // Idle threads sleep until a call is queued: a polling thread would take the processor from the threads that
  // queue the calls when the machine is busy.
  void Serve() {
    CvMarkPoolThread();
    CvAskShortSlice();
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      ++idle_;
      if (!WaitForCall(lock)) {
        --idle_;
        return;
      }
      --idle_;
      Item item = queue_.front();
      queue_.pop_front();
      lock.unlock();
      item.fn(item.ctx);
      lock.lock();
    }
  }

  // Waits until a call is queued: true then; false when this thread has waited kIdleEnd for none while more
  // than kKeptIdle threads were idle (itself included), so that it leaves.
  bool WaitForCall(std::unique_lock<std::mutex>& lock) {
    while (queue_.empty()) {
      const uint32_t seen = posts_.load(std::memory_order_acquire);  // read under the lock: a later post changes it
      lock.unlock();
      const bool timedOut = SleepUnlessPosted(seen);
      lock.lock();
      if (timedOut && queue_.empty() && idle_ > kKeptIdle) return false;
    }
    return true;
  }

  // Idle threads sleep on a word of the pool's own rather than a condition variable: a thread woken from a
  // condition variable takes the lock back marked as wanted by others, and letting it go then costs a system call
  // before every call the pool runs.
  void WakeOne() {
    posts_.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&posts_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }

  // Sleeps while no call was posted since seen was read, at most kIdleEnd; true when that time ran out.
  bool SleepUnlessPosted(uint32_t seen) {
    const timespec idleEnd{static_cast<time_t>(kIdleEnd.count()), 0};
    const long rc = syscall(SYS_futex, reinterpret_cast<uint32_t*>(&posts_), FUTEX_WAIT_PRIVATE, seen, &idleEnd,
                            nullptr, 0);
    return rc != 0 && errno == ETIMEDOUT;
  }

  static constexpr std::chrono::seconds kIdleEnd{10};
  static constexpr size_t kKeptIdle = 2;

  std::mutex mu_;
  std::atomic<uint32_t> posts_{0};  // changes with every call posted to an idle thread; idle threads sleep on it
  std::deque<Item> queue_;  // guarded by mu_
  size_t idle_ = 0;         // guarded by mu_
};

MtaPool& Pool() {
  static MtaPool* pool = new MtaPool;  // never destroyed: its threads outlive static destruction
  return *pool;
}

}  // namespace

bool CvApartment::Post(void (*fn)(void*), void* ctx) {
  if (mta_) {
    if (!Alive()) return false;
    Pool().Post(fn, ctx);
    return true;
  }
  // Not between the check and the queueing: an item queued after the ending thread drained its queue would never
  // run, and its caller would wait for it for ever.
  std::lock_guard<std::mutex> lock(postMutex_);
  if (!Alive()) return false;
  return CvPostThreadCall(threadId_, fn, ctx) != FALSE;
}
