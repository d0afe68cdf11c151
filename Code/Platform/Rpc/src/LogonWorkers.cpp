#include "LogonWorkers.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kThreads = 4;
constexpr size_t kQueued = 64;

struct Queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> checks;  // guarded by mutex
};

void Work(Queue* queue) {
  for (;;) {
    std::function<void()> check;
    {
      std::unique_lock<std::mutex> lock(queue->mutex);
      queue->ready.wait(lock, [queue] { return !queue->checks.empty(); });
      check = std::move(queue->checks.front());
      queue->checks.pop_front();
    }
    check();
  }
}

// Started on first use; never destroyed, as its threads never end.
Queue& Shared() {
  static Queue* queue = [] {
    auto* q = new Queue;
    for (size_t i = 0; i < kThreads; ++i) std::thread(Work, q).detach();
    return q;
  }();
  return *queue;
}

}  // namespace

bool LogonWorkers::Submit(std::function<void()> check) {
  Queue& queue = Shared();
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.checks.size() >= kQueued) return false;
    queue.checks.push_back(std::move(check));
  }
  queue.ready.notify_one();
  return true;
}
