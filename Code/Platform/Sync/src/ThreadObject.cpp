#include "ThreadObject.h"

#include <Base/Time.h>
#include <Sync/Thread.h>

#include <pthread.h>

namespace cvsync {
namespace {

uint64_t ReadCpu(clockid_t clock) {
  timespec ts;
  if (clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

}  // namespace

CvThreadObject::CvThreadObject(int suspendCount)
    : CvSyncObject(CvObjectType::Thread, true, 0, 1), exitCode_(STILL_ACTIVE), suspendCount_(suspendCount) {}

void CvThreadObject::Started() {
  GetSystemTimeAsFileTime(&created_);
  pthread_getcpuclockid(pthread_self(), &cpuClock_);
  tid_.store(GetCurrentThreadId());
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = true;
  changed_.notify_all();
}

void CvThreadObject::WaitStarted() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return started_; });
}

void CvThreadObject::WaitWhileSuspended() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return suspendCount_ == 0; });
}

DWORD CvThreadObject::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  DWORD previous = static_cast<DWORD>(suspendCount_);
  if (suspendCount_ > 0 && --suspendCount_ == 0) changed_.notify_all();
  return previous;
}

void CvThreadObject::Finish(DWORD exitCode) {
  finalCpu_.store(ReadCpu(cpuClock_));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    GetSystemTimeAsFileTime(&exited_);
  }
  exitCode_.store(exitCode);
  ended_.store(true);
  {
    StateLock lock(State());
    State()->count = 1;
  }
  Publish(State());
}

FILETIME CvThreadObject::ExitTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exited_;
}

uint64_t CvThreadObject::CpuTime100ns() const {
  if (ended_.load()) return finalCpu_.load();
  uint64_t now = ReadCpu(cpuClock_);  // 0 if the thread ended meanwhile
  return ended_.load() || now == 0 ? finalCpu_.load() : now;
}

}  // namespace cvsync
