// The MTA's runtime pool: threads that run calls queued to the MTA from other apartments. A thread is added
// whenever more calls wait than threads are idle, so a call that waits for another queued call cannot stall
// the pool. A thread that has found no call for kIdleEnd leaves while more than kKeptIdle others are idle, so
// a burst of calls does not keep its threads for the life of the process.
#include "ApartmentState.h"

#include <Sync/Sync.h>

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
    if (queue_.size() > idle_) {
      std::thread([this] { Serve(); }).detach();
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
      if (ready_.wait_for(lock, kIdleEnd) == std::cv_status::timeout && queue_.empty() && idle_ > kKeptIdle) {
        return false;
      }
    }
    return true;
  }

  static constexpr std::chrono::seconds kIdleEnd{10};
  static constexpr size_t kKeptIdle = 2;

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Item> queue_;  // guarded by mu_
  size_t idle_ = 0;         // guarded by mu_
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
