// The calling thread's record. A thread_local with a destructor, so it also runs for threads not made
// here and for ExitThread (pthread_exit runs thread-local destructors).
#include "ThreadRecord.h"

#include <Sync/Thread.h>

#include "MessageQueue.h"
#include "ThreadObject.h"
#include "ThreadStart.h"

#include <algorithm>
#include <vector>

namespace cvsync {
namespace {

struct Record {
  std::shared_ptr<CvThreadObject> self;
  std::vector<std::shared_ptr<CvSyncObject>> owned;  // mutexes this thread holds
  std::vector<void (*)()> atEnd;                        // CvRunAtThreadEnd's work, in order
  bool finished = false;
  bool madeHere = false;
  DWORD pendingExitCode = 0;
  ~Record() {
    if ((self || !atEnd.empty()) && !finished) FinishCurrentThread(pendingExitCode, madeHere);
  }
};

thread_local Record t_record;

void Abandon(const std::shared_ptr<CvSyncObject>& mutex) {
  CvSyncState* s = mutex->State();
  bool changed = false;
  {
    StateLock lock(s);
    if (OwnedBy(s, mutex->CurrentCaller())) {
      AbandonOwnership(s);
      changed = true;
    }
  }
  if (changed) Publish(s);
}

}  // namespace

std::shared_ptr<CvSyncObject> CurrentThreadObject() {
  if (!t_record.self) {
    t_record.self = std::make_shared<CvThreadObject>();
    t_record.self->Started();
  }
  return t_record.self;
}

void AdoptCurrentThread(std::shared_ptr<CvThreadObject> object) {
  t_record.self = std::move(object);
  t_record.madeHere = true;
  t_record.self->Started();
}

void SetPendingExitCode(DWORD code) { t_record.pendingExitCode = code; }

void NoteMutexOwned(const std::shared_ptr<CvSyncObject>& mutex) {
  CurrentThreadObject();  // so the record's destructor runs at thread exit
  t_record.owned.push_back(mutex);
}

void NoteMutexReleased(CvSyncObject* mutex) {
  auto& owned = t_record.owned;
  auto it = std::find_if(owned.begin(), owned.end(), [&](const auto& m) { return m.get() == mutex; });
  if (it != owned.end()) owned.erase(it);
}

void RunAtThreadEnd(void (*work)()) { t_record.atEnd.push_back(work); }

// The registered work first: it may still use the queue, the thread's mutexes and its record.
void RunEndWork(Record& r) {
  while (!r.atEnd.empty()) {
    std::vector<void (*)()> work;
    work.swap(r.atEnd);
    for (auto* w : work) w();
  }
}

void FinishCurrentThread(DWORD exitCode, bool notify) {
  Record& r = t_record;
  if (r.finished) return;
  RunEndWork(r);
  r.finished = true;
  if (notify) NotifyThread(DLL_THREAD_DETACH);
  DropCurrentMessageQueue();
  std::vector<std::shared_ptr<CvSyncObject>> owned;
  owned.swap(r.owned);
  for (const auto& mutex : owned) Abandon(mutex);
  if (r.self) r.self->Finish(exitCode);
}

}  // namespace cvsync
