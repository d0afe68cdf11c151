#include <Scheduler/ScheduleRunner.h>

#include "WorkItemProcess.h"

#include <Scheduler/SchedulerCodes.h>
#include <Scheduler/TriggerTimes.h>
#include <Scheduler/WorkItemFile.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

struct KnownItem {
  timespec written{};
  SYSTEMTIME from{};
  CvWorkItem item;
};

bool Earlier(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  const WORD av[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute};
  const WORD bv[] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute};
  return std::lexicographical_compare(av, av + 5, bv, bv + 5);
}

SYSTEMTIME LocalMinute(time_t seconds) {
  tm local{};
  localtime_r(&seconds, &local);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(local.tm_year + 1900);
  time.wMonth = static_cast<WORD>(local.tm_mon + 1);
  time.wDay = static_cast<WORD>(local.tm_mday);
  time.wHour = static_cast<WORD>(local.tm_hour);
  time.wMinute = static_cast<WORD>(local.tm_min);
  return time;
}

// The first trigger time of the item after `from`; false when none.
bool NextRun(const CvWorkItem& item, const SYSTEMTIME& from, SYSTEMTIME* next) {
  bool found = false;
  for (const TASK_TRIGGER& trigger : item.triggers) {
    SYSTEMTIME candidate{};
    if (CvNextTriggerRun(trigger, from, &candidate) && (!found || Earlier(candidate, *next))) {
      *next = candidate;
      found = true;
    }
  }
  return found;
}

// Rereads the item and changes it with `change`, so a run's record does not undo an edit made meanwhile. One
// record at a time: the end of one run and the start of the item's next may come together.
std::mutex gRecordMutex;

template <class Change>
void Record(const std::string& path, Change change) {
  std::lock_guard lock(gRecordMutex);
  CvWorkItem item;
  if (FAILED(CvLoadWorkItem(path, &item))) return;
  change(&item);
  CvSaveWorkItem(path, item);
}

// A thread that waits for one started program and records its end.
struct Waiter {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

struct CvScheduleRunner::State {
  std::map<std::u16string, KnownItem> items;
  std::list<Waiter> waiters;

  // Joins the waiters whose programs ended.
  void JoinEnded();
  void Refresh(const std::u16string& name, const std::string& path, const timespec& written);
  void Start(const std::string& path, const CvWorkItem& item, const SYSTEMTIME& when);
};

void CvScheduleRunner::State::Refresh(const std::u16string& name, const std::string& path, const timespec& written) {
  auto found = items.find(name);
  if (found != items.end() && found->second.written.tv_sec == written.tv_sec &&
      found->second.written.tv_nsec == written.tv_nsec) {
    return;
  }
  KnownItem known;
  known.written = written;
  if (FAILED(CvLoadWorkItem(path, &known.item))) {
    items.erase(name);
    return;
  }
  known.from = LocalMinute(written.tv_sec - 60);
  if (known.item.lastRun.wYear != 0 && Earlier(known.from, known.item.lastRun)) known.from = known.item.lastRun;
  items[name] = std::move(known);
}

void CvScheduleRunner::State::Start(const std::string& path, const CvWorkItem& item, const SYSTEMTIME& when) {
  pid_t pid = 0;
  const HRESULT hr = StartWorkItemProcess(item, &pid);
  Record(path, [&](CvWorkItem* stored) {
    stored->lastRun = when;
    stored->lastResult = hr;
    stored->status = SUCCEEDED(hr) ? SCHED_S_TASK_RUNNING : SCHED_S_TASK_READY;
  });
  if (FAILED(hr)) return;
  Waiter& waiter = waiters.emplace_back();
  waiter.thread = std::thread([path, pid, done = waiter.done] {
    const DWORD exitCode = WaitWorkItemProcess(pid);
    Record(path, [&](CvWorkItem* stored) {
      stored->exitCode = exitCode;
      stored->status = SCHED_S_TASK_READY;
    });
    *done = true;
  });
}

void CvScheduleRunner::State::JoinEnded() {
  for (auto waiter = waiters.begin(); waiter != waiters.end();) {
    if (!*waiter->done) {
      ++waiter;
      continue;
    }
    waiter->thread.join();
    waiter = waiters.erase(waiter);
  }
}

CvScheduleRunner::CvScheduleRunner() : state_(std::make_unique<State>()) {}

CvScheduleRunner::~CvScheduleRunner() {
  for (Waiter& waiter : state_->waiters) waiter.thread.join();
}

void CvScheduleRunner::Tick() {
  state_->JoinEnded();
  const SYSTEMTIME now = LocalMinute(time(nullptr));
  std::map<std::u16string, KnownItem> seen;
  for (const std::u16string& name : CvWorkItemNames()) {
    std::string path;
    struct stat info {};
    if (CvWorkItemPath(name, &path) != ERROR_SUCCESS || stat(path.c_str(), &info) != 0) continue;
    state_->Refresh(name, path, info.st_mtim);
    auto found = state_->items.find(name);
    if (found == state_->items.end()) continue;
    KnownItem& known = found->second;
    SYSTEMTIME next{};
    if (NextRun(known.item, known.from, &next) && !Earlier(now, next)) {
      known.from = next;
      state_->Start(path, known.item, next);
    }
    seen.insert(state_->items.extract(found));
  }
  state_->items = std::move(seen);
}
