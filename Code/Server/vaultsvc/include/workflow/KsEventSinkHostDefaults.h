// KsEventSinkHostDefaults: what an owner of live collections answers to the collection events it does not act
// on. A detached sink, an added and a moved item pass without effect; the notifications after the fact are not
// used by these owners (E_NOTIMPL). The owner answers BeforeAdd, BeforeRemove and ItemRemoved itself, and gives
// IUnknown through its own object.
#pragma once

#include <objsrv/KsomAutomation.h>

namespace edm {

class KsEventSinkHostDefaults : public IKSEventSinkHost {
 public:
  HRESULT DetachSink(LONG) override { return S_OK; }
  HRESULT ItemAdded(LONG, LONG, REFIID, IUnknown*) override { return S_OK; }
  HRESULT AfterAdd(LONG, VARIANT*, LONG) override { return E_NOTIMPL; }
  HRESULT AfterRemove(LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT ItemMoved(LONG, VARIANT*, LONG, VARIANT*) override { return S_OK; }

 protected:
  ~KsEventSinkHostDefaults() = default;
};

}  // namespace edm
