// The I/O thread: started once, never stopped (the process's exit ends it).
#include "RpcLoop.h"

#include <ComRuntime/RemoteHooks.h>

#include <kj/debug.h>

#include <condition_variable>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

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

// A failing work item fails alone; the queue goes on serving the others.
void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const kj::Exception& e) {
    std::fprintf(stderr, "rpc: %s\n", e.getDescription().cStr());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rpc: %s\n", e.what());
  }
}

}  // namespace

RpcLoop& RpcLoop::Instance() {
  static RpcLoop* loop = new RpcLoop;  // never destroyed: its thread runs until exit
  return *loop;
}

// The wake-up is a pipe rather than an eventfd: a write to a pipe wakes its reader as a hand-over (the kernel
// may run the I/O thread on the poster's processor as the poster goes on to wait for its reply), where an
// eventfd wakes it as any other wake-up, on another processor; on a machine whose processors are all busy that
// costs a preemption there for every call. One page is all the pipe needs (see Sleep).
RpcLoop::RpcLoop() {
  int ends[2];
  KJ_REQUIRE(pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0, "rpc: no wake-up pipe");
  (void)fcntl(ends[1], F_SETPIPE_SZ, kWakePipeBytes);  // refused: the pipe keeps its larger default
  wakeFd_ = ends[0];
  wakeWriteFd_ = ends[1];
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
      eventPort_ = &io.unixEventPort;
      tasks_ = &tasks;
      tOnLoopThread = true;
    }
    ready.notify_one();
    CvAskShortSlice();
    Serve(io);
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

void RpcLoop::Post(std::function<void()> fn) {
  if (tOnLoopThread) {
    fn();
    return;
  }
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
    wake = std::exchange(sleeping_, false);
  }
  if (wake) {
    const char byte = 0;
    (void)!write(wakeWriteFd_, &byte, 1);  // never full: at most one byte per sleep since the last drain
  }
}

// The loop sleeps in the event loop's wait (epoll) whenever nothing is queued: its sockets and the wake-up of a
// queued step end the sleep. A polling loop would take the processor from the threads it serves when the machine
// is busy.
// The wake-up pipe's reading end is watched for reading only.
void RpcLoop::Serve(kj::AsyncIoContext& io) {
  kj::UnixEventPort::FdObserver wake(io.unixEventPort, wakeFd_, kj::UnixEventPort::FdObserver::OBSERVE_READ);
  for (;;) {
    RunQueued();
    if (StartSleeping()) Sleep(wake, io.waitScope);
  }
}

void RpcLoop::RunQueued() {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work.swap(queue_);
  }
  for (auto& fn : work) RunGuarded(fn);
}

bool RpcLoop::StartSleeping() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!queue_.empty()) return false;
  sleeping_ = true;
  return true;
}

// The wait turns the event loop (what the queued work started, the sockets' events) until the wake-up comes. Every
// write of the pipe is reported once more as readable (the watch is edge-triggered, and each write to a watched
// pipe is an edge), and only a poster that found the thread asleep writes, one byte per sleep: so the wait does
// not read the pipe after each wake-up (one system call less per wake-up) but empties it once every kDrainEvery
// sleeps, long before the bytes written meanwhile (one per sleep at most) could fill its page.
void RpcLoop::Sleep(kj::UnixEventPort::FdObserver& wake, kj::WaitScope& waitScope) {
  try {
    wake.whenBecomesReadable().wait(waitScope);
  } catch (const kj::Exception& e) {
    std::fprintf(stderr, "rpc: %s\n", e.getDescription().cStr());
  }
  if (++sleeps_ % kDrainEvery == 0) {
    char bytes[kDrainEvery];
    while (read(wakeFd_, bytes, sizeof bytes) > 0) {
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  sleeping_ = false;
}

void RpcLoop::Detach(kj::Promise<void>&& task) { tasks_->add(kj::mv(task)); }
