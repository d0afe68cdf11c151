// The process's I/O thread: one kj event loop that owns every connection and capability of the remote layer.
// Capabilities, connections and message builders are touched only on this thread; other threads hand it work
// through Run (which blocks only while the work item itself runs, never for a reply).
// The thread never polls: it sleeps in the event loop's wait (epoll) whenever nothing is queued, and asks the
// scheduler for short slices so that it runs soon after a socket or a queued step wakes it.
#pragma once

#include <kj/async-io.h>
#include <kj/async-unix.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class RpcLoop {
 public:
  // The process's loop, started on first use; it lives until the process exits.
  static RpcLoop& Instance();

  // Runs fn on the I/O thread and returns when it has run (directly when called on that thread).
  void Run(const std::function<void()>& fn);
  // Queues fn to run on the I/O thread and returns at once (fn runs directly when called on that thread).
  // Work items run in the order they were queued.
  void Post(std::function<void()> fn);
  // True on the I/O thread.
  bool OnLoopThread() const;
  // The I/O thread's provider (use only on the I/O thread).
  kj::AsyncIoProvider& Io() { return *io_; }
  kj::LowLevelAsyncIoProvider& LowLevel() { return *lowLevel_; }
  kj::UnixEventPort& EventPort() { return *eventPort_; }
  // Keeps a task of the I/O thread alive until it ends; its failure is logged, never thrown.
  void Detach(kj::Promise<void>&& task);

 private:
  RpcLoop();
  // The I/O thread's life: run queued work, then serve I/O events until work is queued.
  void Serve(kj::AsyncIoContext& io);
  // Runs the queued work items.
  void RunQueued();
  // Marks the I/O thread asleep unless work is queued (then false: it must not sleep).
  bool StartSleeping();
  // Serves I/O events (sleeping while there are none) until work is posted.
  void Sleep(kj::UnixEventPort::FdObserver& wake, kj::WaitScope& waitScope);

  const kj::Executor* executor_ = nullptr;
  kj::AsyncIoProvider* io_ = nullptr;
  kj::LowLevelAsyncIoProvider* lowLevel_ = nullptr;
  kj::UnixEventPort* eventPort_ = nullptr;
  kj::TaskSet* tasks_ = nullptr;
  static constexpr int kWakePipeBytes = 4096;  // a page: the least a pipe holds
  static constexpr size_t kDrainEvery = 1024;   // sleeps between two empties of the wake-up pipe
  int wakeFd_ = -1;                             // the wake-up pipe's end the I/O thread watches
  int wakeWriteFd_ = -1;                        // its end a poster writes one byte to
  uint64_t sleeps_ = 0;                         // I/O thread only
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool sleeping_ = false;                    // guarded by mutex_: the I/O thread waits for the wake-up pipe
};
