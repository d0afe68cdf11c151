// Calls into another apartment: the call item queued to the target, and the caller's wait, which serves
// incoming calls when the caller is an STA (so calls back into it work while it waits).
//
// A COM call (CvRunCallOn) also goes through message filters (see <ComRuntime/MessageFilters.h>): the callee
// STA's filter may refuse it before it runs, the caller's filter decides about retries and about messages that
// arrive while it waits. A call item moves Queued -> Running (the target took it) or Queued -> Canceled (the
// caller gave up on it): whichever side wins the change owns what follows. A canceled item is left behind: the
// target frees it when it comes to it, and when the target's thread ends first (its queue goes with it, unrun)
// the next caller that may cancel frees it.
#include "ApartmentState.h"
#include "MessageFilter.h"
#include "PendingMessages.h"

#include <Base/Time.h>
#include <Com/StdInterfaces.h>
#include <ComRuntime/MessageFilters.h>
#include <ComRuntime/RemoteHooks.h>

#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Sync.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Completion events of the calling thread's outgoing calls, reused (one per nesting level in use).
struct EventCache {
  std::vector<HANDLE> free;
  ~EventCache() {
    for (HANDLE h : free) CloseHandle(h);
  }
  HANDLE Take() {
    if (free.empty()) return CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE h = free.back();
    free.pop_back();
    return h;
  }
  void Give(HANDLE h) { free.push_back(h); }
};
thread_local EventCache tEvents;
thread_local int tOutgoing = 0;  // outgoing calls the thread is waiting for

enum CallState : int { kQueued, kRunning, kCanceled };

// One queued call. Lives on the caller's stack (or, when the caller may cancel it, the heap) until done is
// signalled or the target's thread has ended (a gone thread's queue is dropped unrun).
struct CallItem {
  CvApartment* target;
  HRESULT (*fn)(void*);
  void* ctx;
  HRESULT hr;
  HANDLE done;
  bool filtered;       // a COM call: the callee's filter is asked first
  DWORD callerThread;  // for the callee's filter
  DWORD rejected = 0;  // the callee filter's refusal (SERVERCALL_REJECTED / _RETRYLATER), 0 when it ran
  std::atomic<int> state{kQueued};
  HANDLE callerToken = nullptr;  // a COM call's: the caller's impersonation when it made the call (null: none)
  // A COM call's without callerToken: the other process's caller the calling thread served (null: none).
  std::shared_ptr<const CvCallerIdentity> remoteCaller;
};

// The COM call from another apartment the thread is running (null outside one).
thread_local const CallItem* tServing = nullptr;
// How deep the thread is in work another apartment queued to it (a COM call or not).
thread_local int tRunningForOthers = 0;

// The calling thread's impersonation token, for the callee's CoImpersonateClient (null when it has none).
HANDLE CallerToken() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, TRUE, &token)) {
    return nullptr;
  }
  return token;
}

// The other process's caller the calling thread serves (null outside such a call): a call it passes on to another
// apartment serves that caller too, not the process's own identity.
std::shared_ptr<const CvCallerIdentity> RemoteCallerOfThread() {
  CvCallerIdentity caller;
  if (!CvCurrentRemoteCaller(&caller)) return nullptr;
  return std::make_shared<const CvCallerIdentity>(caller);
}

std::atomic<long> gHeapItems{0};  // call items on the heap (those a caller may cancel)

CallItem* NewItem(const CallItem& from) {
  ++gHeapItems;
  auto* item = new CallItem{from.target, from.fn, from.ctx, from.hr, from.done, from.filtered, from.callerThread};
  item->callerToken = from.callerToken;
  item->remoteCaller = from.remoteCaller;
  return item;
}

void DeleteItem(CallItem* item) {
  --gHeapItems;
  if (item->callerToken) CloseHandle(item->callerToken);
  delete item;
}

// Items their callers canceled, each with its target thread, until the target comes to them or has ended.
struct LeftBehind {
  CallItem* item;
  HANDLE thread;  // a handle of the caller's own: the apartment's may go with the apartment
};
std::mutex gLeftMutex;
std::vector<LeftBehind> gLeft;  // guarded by gLeftMutex
std::atomic<size_t> gLeftCount{0};

// Caller: cancels item unless its target has taken it; true when canceled (the item is then left behind).
bool Cancel(CallItem* item, HANDLE targetThread) {
  std::lock_guard<std::mutex> lock(gLeftMutex);
  int queued = kQueued;
  if (!item->state.compare_exchange_strong(queued, kCanceled)) return false;
  HANDLE thread = nullptr;
  DuplicateHandle(GetCurrentProcess(), targetThread, GetCurrentProcess(), &thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  gLeft.push_back({item, thread});
  ++gLeftCount;
  return true;
}

// Target: frees an item its caller canceled (left behind before the target could see it canceled).
void FreeCanceled(CallItem* item) {
  std::lock_guard<std::mutex> lock(gLeftMutex);
  auto left = std::find_if(gLeft.begin(), gLeft.end(), [item](const LeftBehind& l) { return l.item == item; });
  if (left != gLeft.end()) {
    if (left->thread) CloseHandle(left->thread);
    gLeft.erase(left);
    --gLeftCount;
  }
  DeleteItem(item);
}

// Frees the left items whose target thread ended before coming to them.
void SweepLeftBehind() {
  if (gLeftCount == 0) return;
  std::lock_guard<std::mutex> lock(gLeftMutex);
  auto ended = std::remove_if(gLeft.begin(), gLeft.end(), [](const LeftBehind& l) {
    // Without a handle of its thread only the target frees the item.
    if (!l.thread || WaitForSingleObject(l.thread, 0) != WAIT_OBJECT_0) return false;
    CloseHandle(l.thread);
    DeleteItem(l.item);
    return true;
  });
  gLeftCount -= static_cast<size_t>(gLeft.end() - ended);
  gLeft.erase(ended, gLeft.end());
}

// The callee STA's filter's answer for an incoming COM call (SERVERCALL_ISHANDLED when it has none).
DWORD AskCallee(const CallItem& item) {
  IMessageFilter* filter = item.target->IsMta() ? nullptr : CvThreadMessageFilter();
  if (!filter) return SERVERCALL_ISHANDLED;
  INTERFACEINFO info{nullptr, IID_NULL, 0};
  const DWORD type = tOutgoing > 0 ? CALLTYPE_TOPLEVEL_CALLPENDING : CALLTYPE_TOPLEVEL;
  return filter->HandleInComingCall(type, item.callerThread, GetTickCount(), &info);
}

void RunItem(void* p) {
  auto* item = static_cast<CallItem*>(p);
  int queued = kQueued;
  if (!item->state.compare_exchange_strong(queued, kRunning)) {
    FreeCanceled(item);  // canceled by its caller, who left it to us
    return;
  }
  const bool here = item->target->IsMta() || CvThreadApartment() == item->target;
  if (!here || !item->target->Alive()) {
    item->hr = RPC_E_DISCONNECTED;
  } else if (const DWORD answer = item->filtered ? AskCallee(*item) : DWORD{SERVERCALL_ISHANDLED};
             answer == SERVERCALL_REJECTED || answer == SERVERCALL_RETRYLATER) {
    item->rejected = answer;
  } else {
    const CallItem* outer = tServing;
    if (item->filtered) tServing = item;
    ++tRunningForOthers;
    item->hr = item->fn(item->ctx);
    --tRunningForOthers;
    tServing = outer;
  }
  SetEvent(item->done);  // the item may be gone as soon as this returns
}

// What a waiting caller's filter says of a newly arrived message; true when the call is to be canceled.
bool CancelOnMessage(IMessageFilter* filter, CvPendingMessages& pending, DWORD callee, DWORD start) {
  if (!filter || !pending.NewArrived()) return false;
  const DWORD type = tOutgoing > 1 ? PENDINGTYPE_NESTED : PENDINGTYPE_TOPLEVEL;
  return filter->MessagePending(callee, GetTickCount() - start, type) == PENDINGMSG_CANCELCALL;
}

enum class Waited { kDone, kGone, kCanceled };

// Waits for item's end (or the target thread's). STA callers serve their incoming calls meanwhile and ask
// their filter about other messages, which otherwise stay queued. kCanceled: the item now belongs to the
// target.
Waited WaitForCall(CallItem* item, HANDLE targetThread, DWORD start) {
  HANDLE handles[2] = {item->done, targetThread};
  const DWORD n = targetThread ? 2 : 1;
  CvApartment* self = CvThreadApartment();
  if (!self || self->IsMta())
    return WaitForMultipleObjects(n, handles, FALSE, INFINITE) == WAIT_OBJECT_0 ? Waited::kDone : Waited::kGone;
  IMessageFilter* filter = CvThreadMessageFilter();
  CvPendingMessages pending;
  // Other messages (sent ones are handled in the wait) stay queued for the thread's own loop: the wait ends only
  // for those that come after the thread last looked at its queue, so it neither spins on them nor polls.
  for (;;) {
    DWORD w = MsgWaitForMultipleObjectsEx(n, handles, INFINITE, QS_ALLINPUT, MWMO_CV_NEWINPUT);
    if (w == WAIT_OBJECT_0) return Waited::kDone;
    if (w != WAIT_OBJECT_0 + n) return Waited::kGone;
    if (CvPumpIncomingCalls()) continue;
    if (CancelOnMessage(filter, pending, item->target->ThreadId(), start) && Cancel(item, targetThread)) {
      return Waited::kCanceled;
    }
  }
}

// Queues one attempt of the call and waits for it; *rejected gets the callee filter's refusal.
HRESULT Attempt(CvApartment* target, HRESULT (*fn)(void*), void* ctx, bool filtered, DWORD start, DWORD* rejected) {
  // Only a caller with a filter can cancel, leaving the item behind: only then does it live on the heap.
  const bool cancelable = filtered && CvThreadMessageFilter() && !target->IsMta();
  if (cancelable) SweepLeftBehind();
  CallItem local{target, fn, ctx, E_UNEXPECTED, nullptr, filtered, GetCurrentThreadId()};
  if (filtered) local.callerToken = CallerToken();
  if (filtered && !local.callerToken) local.remoteCaller = RemoteCallerOfThread();
  CallItem* item = cancelable ? NewItem(local) : &local;
  item->done = tEvents.Take();
  if (!item->done) {
    if (cancelable) DeleteItem(item);
    if (!cancelable && local.callerToken) CloseHandle(local.callerToken);
    return E_OUTOFMEMORY;
  }
  HRESULT hr = RPC_E_DISCONNECTED;
  Waited waited = Waited::kGone;
  ++tOutgoing;
  if (target->Post(&RunItem, item)) waited = WaitForCall(item, target->ThreadHandle(), start);
  --tOutgoing;
  if (waited == Waited::kDone) hr = item->hr;
  if (waited == Waited::kCanceled) hr = RPC_E_CALL_CANCELED;
  *rejected = waited == Waited::kDone ? item->rejected : 0;
  tEvents.Give(item->done);
  if (cancelable && waited != Waited::kCanceled) DeleteItem(item);
  if (!cancelable && local.callerToken) CloseHandle(local.callerToken);
  return hr;
}

// Sleeps ms while serving the thread as a pumping wait does.
void PumpingSleep(DWORD ms) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD index = 0;
  if (never) CoWaitForMultipleHandles(0, ms, 1, &never, &index);
  if (never) CloseHandle(never);
}

// After the callee refused: the caller's filter's decision. S_OK to retry, else the call's failure.
HRESULT RetryDecision(CvApartment* target, DWORD rejected, DWORD start) {
  IMessageFilter* filter = CvThreadApartment() && !CvThreadApartment()->IsMta() ? CvThreadMessageFilter() : nullptr;
  if (!filter) return rejected == SERVERCALL_REJECTED ? RPC_E_CALL_REJECTED : RPC_E_SERVERCALL_RETRYLATER;
  const DWORD wait = filter->RetryRejectedCall(target->ThreadId(), GetTickCount() - start, rejected);
  if (wait == static_cast<DWORD>(-1)) return RPC_E_CALL_REJECTED;
  if (wait >= 100) PumpingSleep(wait);
  return S_OK;
}

HRESULT RunOn(CvApartment* target, HRESULT (*fn)(void*), void* ctx, bool filtered) {
  if (!target) return E_UNEXPECTED;
  CvApartment* here = CvThreadApartment();
  if (!here && target->IsMta() && target->Exists()) here = target;  // implicit MTA member
  if (here == target) return target->Alive() ? fn(ctx) : RPC_E_DISCONNECTED;
  if (!target->Alive()) return RPC_E_DISCONNECTED;
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD rejected = 0;
    HRESULT hr = Attempt(target, fn, ctx, filtered, start, &rejected);
    if (!rejected) return hr;
    hr = RetryDecision(target, rejected, start);
    if (FAILED(hr)) return hr;
  }
}

}  // namespace

bool CvPumpIncomingCalls() {
  bool any = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_CV_CALL, WM_CV_CALL, PM_REMOVE)) {
    DispatchMessageW(&msg);
    any = true;
  }
  return any;
}

void CvPrepareOutgoingCalls() { tEvents.Give(tEvents.Take()); }

long CvCallItemsHeld() { return gHeapItems.load(); }

bool CvServingCallFromAnotherApartment(HANDLE* callerToken) {
  if (!tServing) return false;
  *callerToken = tServing->callerToken;
  return true;
}

const void* CvServedCallMark() { return tServing; }

bool CvRunningForAnotherApartment() { return tRunningForOthers > 0; }

bool CvServingRemoteCallerFromAnotherApartment(CvCallerIdentity* caller) {
  if (!tServing || !tServing->remoteCaller) return false;
  *caller = *tServing->remoteCaller;
  return true;
}

HRESULT CvRunOn(CvApartment* target, HRESULT (*fn)(void*), void* ctx) { return RunOn(target, fn, ctx, false); }

HRESULT CvRunCallOn(CvApartment* target, HRESULT (*fn)(void*), void* ctx) { return RunOn(target, fn, ctx, true); }

HRESULT CvRunInApartment(CvApartment* target, HRESULT (*fn)(void*), void* ctx) {
  if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
  return CvRunOn(target, fn, ctx);
}
