// The process's I/O thread: one kj event loop that owns every connection and capability of the remote layer.
// Capabilities, connections and message builders are touched only on this thread; other threads hand it work
// through Run (which blocks only while the work item itself runs, never for a reply).
#pragma once

#include <kj/async-io.h>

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
  // Keeps a task of the I/O thread alive until it ends; its failure is logged, never thrown.
  void Detach(kj::Promise<void>&& task);

 private:
  RpcLoop();
  // I/O thread: runs the queued work items each time the wake-up descriptor fires.
  kj::Promise<void> ServeQueue(kj::AsyncInputStream& wake);

  const kj::Executor* executor_ = nullptr;
  kj::AsyncIoProvider* io_ = nullptr;
  kj::LowLevelAsyncIoProvider* lowLevel_ = nullptr;
  kj::TaskSet* tasks_ = nullptr;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  uint64_t wakeBuffer_ = 0;                  // I/O thread
};
