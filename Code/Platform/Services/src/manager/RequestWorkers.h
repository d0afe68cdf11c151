// The threads that answer the manager's requests: a fixed number, fed from a bounded queue, so that no number of
// callers makes the manager start threads without end. At the manager's end Finish lets the work taken be done
// and then keeps the threads idle: the process may then end without pulling shared state from under a request.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class RequestWorkers {
 public:
  // Starts `threads` threads, which live until the process ends (they refer to the manager, which does too).
  RequestWorkers(size_t threads, size_t queueLimit);
  RequestWorkers(const RequestWorkers&) = delete;
  RequestWorkers& operator=(const RequestWorkers&) = delete;

  // Queues work for the next free thread; false (and work is dropped) when the queue is full or Finish began.
  bool Submit(std::function<void()> work);
  // Refuses further work and returns once the work queued or under way is done.
  void Finish();

 private:
  void Run();

  const size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  size_t running_ = 0;                       // guarded by mutex_: work taken from the queue and not yet done
  bool finishing_ = false;                   // guarded by mutex_
};
