#include "WaitCore.h"

#include <Base/Errors.h>
#include <Sync/Thread.h>
#include <Sync/Wait.h>

#include "CountedSleep.h"
#include "Futex.h"
#include "SyncObject.h"
#include "ThreadRecord.h"

#include <algorithm>
#include <unistd.h>

namespace cvsync {
namespace {

// How often a wait re-checks whether a mutex's owner process still lives.
constexpr int64_t kOwnerCheckMs = 50;

// The waiting thread as an owner. Only a mutex asks for its process, so a wait for none (an event, as a blocking
// call's caller waits for its reply) makes no system call to learn it.
struct Self {
  explicit Self(const std::vector<std::shared_ptr<CvSyncObject>>& objects) {
    for (const auto& object : objects) {
      if (static_cast<CvObjectType>(object->State()->kind) == CvObjectType::Mutex) {
        pid = static_cast<int32_t>(getpid());
        break;
      }
    }
  }
  int32_t pid = 0;
  int32_t tid = static_cast<int32_t>(GetCurrentThreadId());
};

void AfterTake(const std::shared_ptr<CvSyncObject>& object, const Self& self) {
  CvSyncState* s = object->State();
  if (static_cast<CvObjectType>(s->kind) == CvObjectType::Mutex && s->recursion == 1) NoteMutexOwned(object);
}

// Wait-any: the lowest index that can be taken is taken. Sets *ownerElsewhere when a mutex is held by
// another process.
DWORD TryAny(const std::vector<std::shared_ptr<CvSyncObject>>& objects, const Self& self, bool* ownerElsewhere) {
  for (size_t i = 0; i < objects.size(); ++i) {
    CvSyncState* s = objects[i]->State();
    Take t;
    {
      StateLock lock(s);
      CvCaller caller = objects[i]->Caller(self.pid, self.tid);
      t = TryTake(s, caller, true);
      if (t == Take::No && OwnedByOtherProcess(s, caller)) *ownerElsewhere = true;
      if (t != Take::No) AfterTake(objects[i], self);
    }
    if (t == Take::Yes) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    if (t == Take::Abandoned) return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
  }
  return WAIT_TIMEOUT;
}

// Wait-all: every state locked in OrderKey order, then all taken or none.
DWORD TryAll(const std::vector<std::shared_ptr<CvSyncObject>>& objects, const std::vector<size_t>& order,
             const Self& self, bool* ownerElsewhere) {
  for (size_t i : order) LockState(objects[i]->State());
  bool all = true;
  DWORD abandoned = WAIT_TIMEOUT;
  for (size_t i = 0; i < objects.size() && all; ++i) {
    CvSyncState* s = objects[i]->State();
    CvCaller caller = objects[i]->Caller(self.pid, self.tid);
    Take t = TryTake(s, caller, false);
    if (t == Take::No && OwnedByOtherProcess(s, caller)) *ownerElsewhere = true;
    all = t != Take::No;
    if (t == Take::Abandoned && abandoned == WAIT_TIMEOUT) abandoned = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
  }
  if (all) {
    for (const auto& object : objects) {
      TryTake(object->State(), object->Caller(self.pid, self.tid), true);
      AfterTake(object, self);
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) UnlockState(objects[*it]->State());
  if (!all) return WAIT_TIMEOUT;
  return abandoned == WAIT_TIMEOUT ? WAIT_OBJECT_0 : abandoned;
}

// The process as a waitable object: signalled when it ends, which no thread of it can see, so never.
std::shared_ptr<CvSyncObject> CurrentProcessObject() {
  static auto* process = new std::shared_ptr<CvSyncObject>(
      std::make_shared<CvSyncObject>(CvObjectType::Process, true, 0, 1));  // never destroyed: waits at exit
  return *process;
}

}  // namespace

bool ResolveWaitHandles(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<CvSyncObject>>* out) {
  out->clear();
  for (DWORD i = 0; i < count; ++i) {
    if (handles[i] == CV_CURRENT_THREAD_HANDLE) {
      out->push_back(CurrentThreadObject());
      continue;
    }
    if (handles[i] == CV_CURRENT_PROCESS_HANDLE) {
      out->push_back(CurrentProcessObject());
      continue;
    }
    auto any = CvReferenceAnyHandle(handles[i], SYNCHRONIZE);
    if (!any) return false;
    auto object = std::dynamic_pointer_cast<CvSyncObject>(any);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    out->push_back(std::move(object));
  }
  return true;
}

DWORD WaitObjects(const std::vector<std::shared_ptr<CvSyncObject>>& objects, bool waitAll, DWORD milliseconds,
                  const WaitExtra* extra) {
  Self self(objects);
  std::vector<size_t> order(objects.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (waitAll) {
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return objects[a]->OrderKey() < objects[b]->OrderKey(); });
    for (size_t i = 1; i < order.size(); ++i) {
      if (objects[order[i]]->State() == objects[order[i - 1]]->State()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
    }
  }
  int64_t deadline = milliseconds == INFINITE ? -1 : MonotonicMs() + milliseconds;
  std::vector<std::atomic<uint32_t>*> words;
  for (const auto& object : objects) words.push_back(&object->State()->seq);
  if (extra) words.push_back(extra->word);
  std::vector<uint32_t> seen(words.size());
  for (;;) {
    for (size_t i = 0; i < words.size(); ++i) seen[i] = words[i]->load(std::memory_order_acquire);
    bool ownerElsewhere = false;
    DWORD r = waitAll ? TryAll(objects, order, self, &ownerElsewhere) : TryAny(objects, self, &ownerElsewhere);
    if (r != WAIT_TIMEOUT) return r;
    if (extra && extra->ready(extra->context)) return WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
    int64_t remaining = deadline < 0 ? -1 : deadline - MonotonicMs();
    if (deadline >= 0 && remaining <= 0) return WAIT_TIMEOUT;
    if (ownerElsewhere && (remaining < 0 || remaining > kOwnerCheckMs)) remaining = kOwnerCheckMs;
    CvCountedSleep sleeping(extra ? extra->sleepers : nullptr);
    FutexWaitAny(words.data(), seen.data(), static_cast<int>(words.size()), remaining);
  }
}

}  // namespace cvsync
