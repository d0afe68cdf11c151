// The I/O thread: started once, never stopped (the process's exit ends it).
#include "RpcLoop.h"

#include <kj/debug.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

thread_local bool tOnLoopThread = false;

class LogErrors final : public kj::TaskSet::ErrorHandler {
 public:
  // A failed connection or call task ends that task only: the peer's damage never stops the loop.
  void taskFailed(kj::Exception&& exception) override {
    if (exception.getType() == kj::Exception::Type::DISCONNECTED) return;
    std::fprintf(stderr, "rpc: %s\n", exception.getDescription().cStr());
  }
};

}  // namespace

RpcLoop& RpcLoop::Instance() {
  static RpcLoop* loop = new RpcLoop;  // never destroyed: its thread runs until exit
  return *loop;
}

RpcLoop::RpcLoop() {
  std::mutex mutex;
  std::condition_variable ready;
  std::unique_lock<std::mutex> lock(mutex);
  std::thread([&] {
    auto io = kj::setupAsyncIo();
    LogErrors errors;
    kj::TaskSet tasks(errors);
    {
      std::lock_guard<std::mutex> inner(mutex);
      executor_ = &kj::getCurrentThreadExecutor();
      io_ = io.provider.get();
      lowLevel_ = io.lowLevelProvider.get();
      tasks_ = &tasks;
      tOnLoopThread = true;
    }
    ready.notify_one();
    kj::NEVER_DONE.wait(io.waitScope);
  }).detach();
  ready.wait(lock, [&] { return executor_ != nullptr; });
}

bool RpcLoop::OnLoopThread() const { return tOnLoopThread; }

void RpcLoop::Run(const std::function<void()>& fn) {
  if (tOnLoopThread) {
    fn();
    return;
  }
  executor_->executeSync([&] { fn(); });
}

void RpcLoop::Detach(kj::Promise<void>&& task) { tasks_->add(kj::mv(task)); }
