#include "RequestWorkers.h"

#include <thread>

RequestWorkers::RequestWorkers(size_t threads, size_t queueLimit) : queueLimit_(queueLimit) {
  for (size_t i = 0; i < threads; ++i) std::thread([this] { Run(); }).detach();
}

bool RequestWorkers::Submit(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finishing_ || queue_.size() >= queueLimit_) return false;
    queue_.push_back(std::move(work));
  }
  ready_.notify_one();
  return true;
}

void RequestWorkers::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  finishing_ = true;
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void RequestWorkers::Run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return !queue_.empty(); });
      work = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    work();
    // Destroyed before it counts as done: nothing of it runs once Finish returned.
    work = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (--running_ == 0 && queue_.empty()) idle_.notify_all();
  }
}
