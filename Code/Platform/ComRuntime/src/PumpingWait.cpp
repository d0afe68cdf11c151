// CoWaitForMultipleHandles: the wait STA code uses instead of a plain one, so its apartment keeps serving.
#include "ApartmentState.h"
#include "MessageFilter.h"
#include "PendingMessages.h"

#include <ComRuntime/MessageFilters.h>

#include <Base/Time.h>
#include <Com/StdInterfaces.h>
#include <Sync/Sync.h>

namespace {

constexpr DWORD kKnownFlags = COWAIT_WAITALL | COWAIT_ALERTABLE | COWAIT_INPUTAVAILABLE;

HRESULT WaitResult(DWORD w, ULONG count, DWORD* index) {
  if (w < WAIT_OBJECT_0 + count) {
    *index = w - WAIT_OBJECT_0;
    return S_OK;
  }
  if (w >= WAIT_ABANDONED_0 && w < WAIT_ABANDONED_0 + count) {
    *index = w - WAIT_ABANDONED_0;
    return S_OK;
  }
  if (w == WAIT_IO_COMPLETION) {
    *index = WAIT_IO_COMPLETION;
    return S_OK;
  }
  if (w == WAIT_TIMEOUT) return RPC_S_CALLPENDING;
  return HRESULT_FROM_WIN32(GetLastError());
}

// The STA's wait: serves COM calls and sent messages, and tells the filter of other messages, which stay
// queued for the thread's own loop (a posted message is never dispatched here).
HRESULT StaWait(DWORD flags, DWORD timeout, ULONG count, HANDLE* handles, DWORD* index) {
  const DWORD start = GetTickCount();
  // Other messages stay queued for the thread's own loop: the wait ends only for those that come after the
  // thread last looked at its queue, so it neither spins on them nor polls.
  const DWORD waitFlags = MWMO_CV_NEWINPUT | (flags & COWAIT_WAITALL ? MWMO_WAITALL : 0) |
                          (flags & COWAIT_ALERTABLE ? MWMO_ALERTABLE : 0);
  CvPendingMessages pending;
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    const DWORD left = timeout == INFINITE ? INFINITE : (spent >= timeout ? 0 : timeout - spent);
    const DWORD w = MsgWaitForMultipleObjectsEx(count, handles, left, QS_ALLINPUT, waitFlags);
    if (w != WAIT_OBJECT_0 + count) return WaitResult(w, count, index);
    if (CvPumpIncomingCalls()) continue;
    IMessageFilter* filter = CvThreadMessageFilter();
    if (filter && pending.NewArrived() &&
        filter->MessagePending(0, GetTickCount() - start, PENDINGTYPE_TOPLEVEL) == PENDINGMSG_CANCELCALL) {
      return RPC_E_CALL_CANCELED;
    }
  }
}

}  // namespace

extern "C" HRESULT CoWaitForMultipleHandles(DWORD dwFlags, DWORD dwTimeout, ULONG cHandles, HANDLE* pHandles,
                                            DWORD* lpdwindex) {
  if (!lpdwindex) return E_INVALIDARG;
  *lpdwindex = 0;
  if (!pHandles || cHandles == 0 || cHandles >= MAXIMUM_WAIT_OBJECTS || (dwFlags & ~kKnownFlags)) return E_INVALIDARG;
  CvApartment* apartment = CvThreadApartment();
  if (apartment && !apartment->IsMta()) return StaWait(dwFlags, dwTimeout, cHandles, pHandles, lpdwindex);
  const DWORD w = WaitForMultipleObjectsEx(cHandles, pHandles, (dwFlags & COWAIT_WAITALL) != 0, dwTimeout,
                                           (dwFlags & COWAIT_ALERTABLE) != 0);
  return WaitResult(w, cHandles, lpdwindex);
}
