// A thread's kernel object: signalled when the thread ends, with its id, exit code, times and (for
// threads made suspended) the gate that ResumeThread opens.
#pragma once

#include "SyncObject.h"

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace cvsync {

class CvThreadObject : public CvSyncObject {
 public:
  explicit CvThreadObject(int suspendCount = 0);

  // On the thread itself, first thing: records its id, clock and creation time; wakes WaitStarted.
  void Started();
  void WaitStarted();
  // On the thread: blocks while suspended.
  void WaitWhileSuspended();
  DWORD Resume();  // previous suspend count
  // On the thread, last thing: exit code, exit time, final CPU time, then the handle is signalled.
  void Finish(DWORD exitCode);

  DWORD ThreadId() const { return tid_.load(); }
  DWORD ExitCode() const { return exitCode_.load(); }
  FILETIME CreationTime() const { return created_; }
  FILETIME ExitTime() const;
  uint64_t CpuTime100ns() const;

 private:
  std::atomic<DWORD> tid_{0};
  std::atomic<DWORD> exitCode_;
  std::atomic<bool> ended_{false};
  FILETIME created_{};   // written once by Started before WaitStarted returns
  FILETIME exited_{};    // guarded by mutex_
  clockid_t cpuClock_{};  // written once by Started
  std::atomic<uint64_t> finalCpu_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int suspendCount_;  // guarded by mutex_
  bool started_ = false;  // guarded by mutex_
};

}  // namespace cvsync
