// Calls into another apartment: the call item queued to the target, and the caller's wait, which serves
// incoming calls when the caller is an STA (so calls back into it work while it waits).
#include "ApartmentState.h"

#include <Sync/Sync.h>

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

// One queued call. Lives on the caller's stack until done is signalled or the target's thread has ended
// (after which the item can no longer run: a gone thread's queue is dropped unrun).
struct CallItem {
  CvApartment* target;
  HRESULT (*fn)(void*);
  void* ctx;
  HRESULT hr;
  HANDLE done;
};

void RunItem(void* p) {
  auto* item = static_cast<CallItem*>(p);
  const bool here = item->target->IsMta() || CvThreadApartment() == item->target;
  item->hr = here && item->target->Alive() ? item->fn(item->ctx) : RPC_E_DISCONNECTED;
  SetEvent(item->done);  // the item may be gone as soon as this returns
}

// Waits for done (or the target thread's end). STA callers serve their incoming calls meanwhile; other
// queued messages stay queued. Returns false when the target thread ended first.
bool WaitForCall(HANDLE done, HANDLE targetThread) {
  HANDLE handles[2] = {done, targetThread};
  const DWORD n = targetThread ? 2 : 1;
  CvApartment* self = CvThreadApartment();
  if (!self || self->IsMta()) return WaitForMultipleObjects(n, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
  for (;;) {
    DWORD w = MsgWaitForMultipleObjects(n, handles, FALSE, INFINITE, QS_ALLINPUT);
    if (w == WAIT_OBJECT_0) return true;
    if (w != WAIT_OBJECT_0 + n) return false;
    // Only other messages are queued (sent ones were handled in the wait): they wait for the thread's own
    // loop; poll briefly instead of spinning. The poll takes done's signal when it sees it.
    if (CvPumpIncomingCalls()) continue;
    const DWORD polled = WaitForMultipleObjects(n, handles, FALSE, 1);
    if (polled == WAIT_OBJECT_0) return true;
    if (polled != WAIT_TIMEOUT) return false;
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

HRESULT CvRunOn(CvApartment* target, HRESULT (*fn)(void*), void* ctx) {
  if (!target) return E_UNEXPECTED;
  CvApartment* here = CvThreadApartment();
  if (!here && target->IsMta() && target->Exists()) here = target;  // implicit MTA member
  if (here == target) return target->Alive() ? fn(ctx) : RPC_E_DISCONNECTED;
  if (!target->Alive()) return RPC_E_DISCONNECTED;
  CallItem item{target, fn, ctx, E_UNEXPECTED, tEvents.Take()};
  if (!item.done) return E_OUTOFMEMORY;
  HRESULT hr = RPC_E_DISCONNECTED;
  if (target->Post(&RunItem, &item) && WaitForCall(item.done, target->ThreadHandle())) hr = item.hr;
  tEvents.Give(item.done);
  return hr;
}

HRESULT CvRunInApartment(CvApartment* target, HRESULT (*fn)(void*), void* ctx) {
  if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
  return CvRunOn(target, fn, ctx);
}
