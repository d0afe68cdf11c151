#include "SnapinMessageFilter.h"

#include <ComRuntime/MessageFilters.h>
#include <Sync/Message.h>

#include <QCoreApplication>
#include <QEventLoop>

namespace {

bool gPumpAll = false;
constexpr UINT kWmPaint = 0x000F;

}  // namespace

SnapinMessageFilter& SnapinMessageFilter::Get() {
  static SnapinMessageFilter filter;
  return filter;
}

HRESULT SnapinMessageFilter::Register(bool pumpAll) {
  const HRESULT hr = CoRegisterMessageFilter(&Get(), nullptr);
  gPumpAll = pumpAll;
  return hr;
}

HRESULT SnapinMessageFilter::Revoke() {
  gPumpAll = false;
  return CoRegisterMessageFilter(nullptr, nullptr);
}

bool SnapinMessageFilter::pumpAll() { return gPumpAll; }

HRESULT SnapinMessageFilter::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IMessageFilter)) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = static_cast<IMessageFilter*>(this);
  return S_OK;
}

DWORD SnapinMessageFilter::HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) { return SERVERCALL_ISHANDLED; }

DWORD SnapinMessageFilter::RetryRejectedCall(HTASK, DWORD tickCount, DWORD rejectType) {
  if (rejectType == SERVERCALL_REJECTED || tickCount >= kRetryLimit) return static_cast<DWORD>(-1);
  return kRetryInterval;
}

// The platform's messages of the thread, then the console's own events: input stays queued unless pump-all.
DWORD SnapinMessageFilter::MessagePending(HTASK, DWORD, DWORD) {
  const UINT first = gPumpAll ? 0 : kWmPaint, last = gPumpAll ? 0 : kWmPaint;
  MSG message;
  while (PeekMessageW(&message, nullptr, first, last, PM_REMOVE | PM_NOYIELD)) {
    if (gPumpAll) TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (QCoreApplication::instance())
    QCoreApplication::processEvents(gPumpAll ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  return PENDINGMSG_WAITNOPROCESS;
}
