// CKSCombinedCollectionEventSink: subscribed to one part of a combined table view, it passes the part's
// collection events on to the combined view's IKSEventSinkHost, each tagged with the part's index, so that
// the combined view re-fires them as its own with positions made global.
//
// The host is not counted: the combined view unadvises its sinks before it goes. The sink lives as long as
// the part's connection point holds it; when it goes it tells the host DetachSink(tag).
#pragma once

#include "CKSBase.h"
#include "KsDualForward.h"

#include <objsrv/KsomAutomation.h>

class CKSError;

class CKSCombinedCollectionEventSink final : public CKSBase, public IKSTableViewCollectionEvents {
 public:
  CKSCombinedCollectionEventSink(IKSEventSinkHost* host, LONG tag);

  KS_FORWARD_TO_CKSBASE

  // IKSTableViewCollectionEvents: a null item (or allowed) pointer is E_INVALIDARG; the host's failure is
  // taken over and returned.
  HRESULT BeforeAdd(VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(VARIANT* item, LONG position) override;
  HRESULT ItemRemoved(VARIANT* item) override;
  HRESULT ItemMoved(VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSCombinedCollectionEventSink() override;
  void* GetInterface(REFIID iid) override;

 private:
  IKSEventSinkHost* host_;
  LONG tag_;
};

// A new sink for host tagged tag, advised on part's IKSTableViewCollectionEvents connection point (which then
// holds it); *cookie receives the connection's cookie. A failure is copied into error and returned.
HRESULT KsCreateCombinedCollectionSink(CKSError& error, LONG tag, IKSEventSinkHost* host, IUnknown* part,
                                       DWORD* cookie);
