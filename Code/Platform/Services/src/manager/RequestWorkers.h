// The threads that answer the manager's requests: a fixed number, fed from a bounded queue, so that no number of
// callers makes the manager start threads without end.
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

  // Queues work for the next free thread; false (and work is dropped) when the queue is full.
  bool Submit(std::function<void()> work);

 private:
  void Run();

  const size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
};
