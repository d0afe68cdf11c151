// CoRegisterMessageFilter: one filter per STA thread, consulted by the call path (see ApartmentCall.cpp).
#include "MessageFilter.h"

#include "ApartmentState.h"

#include <ComRuntime/MessageFilters.h>

#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <utility>

namespace {
// The thread's filter, one reference owned. A plain pointer, so it is still there when the STA ends during
// thread exit (ending the STA releases it).
thread_local IMessageFilter* tFilter = nullptr;

ComPtr<IMessageFilter> TakeFilter() {
  ComPtr<IMessageFilter> taken;
  taken.Attach(std::exchange(tFilter, nullptr));
  return taken;
}
}  // namespace

IMessageFilter* CvThreadMessageFilter() { return tFilter; }

void CvDropMessageFilter() { TakeFilter(); }

extern "C" HRESULT CoRegisterMessageFilter(IMessageFilter* lpMessageFilter, IMessageFilter** lplpMessageFilter) {
  if (lplpMessageFilter) *lplpMessageFilter = nullptr;
  CvApartment* apartment = CvThreadApartment();
  if (!apartment) return CO_E_NOTINITIALIZED;
  if (apartment->IsMta()) return CO_E_NOT_SUPPORTED;
  ComPtr<IMessageFilter> previous = TakeFilter();
  tFilter = ComPtr<IMessageFilter>(lpMessageFilter).Detach();
  if (lplpMessageFilter) *lplpMessageFilter = previous.Detach();
  return S_OK;
}
