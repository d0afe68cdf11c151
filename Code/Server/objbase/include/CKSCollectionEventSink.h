// CKSCollectionEventSink: receives the collection events of one view (IKSTableViewCollectionEvents) and passes
// them on to the subscriber's IKSEventSinkHost, each call tagged with the subscriber's number of the view. Items
// of add and remove events are queried for the subscriber's item interface before they are passed on.
//
// The sink lives while a connection point holds it; when it goes it tells the host DetachSink(tag) once and
// releases it. It holds a counted reference on the host: a subscriber that wants to end the events before the
// view goes unadvises with the cookie KsAdviseCollectionEvents hands back.
//
// The object layer and the vault server share this sink (it is part of their common object base); each reports
// its failures with its own module's messages, the error table of the error object that advised it.
#pragma once

#include "CKSBase.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

class CKSCollectionEventSink final : public CKSBase, public IKSTableViewCollectionEvents {
 public:
  // host: counted (not null). errorTable: the module's messages for the sink's own failures (not owned).
  CKSCollectionEventSink(const KsErrorTable* errorTable, IKSEventSinkHost* host, LONG tag, REFIID itemIid);

  KS_FORWARD_TO_CKSBASE

  // Advises this sink on source's connection point for IKSTableViewCollectionEvents. *cookie (optional)
  // receives the connection's cookie. A failure is taken over into this sink's error object and returned.
  HRESULT AdviseOn(IUnknown* source, DWORD* cookie);

  // IKSTableViewCollectionEvents
  HRESULT BeforeAdd(VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(VARIANT* item, LONG position) override;
  HRESULT ItemRemoved(VARIANT* item) override;
  HRESULT ItemMoved(VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSCollectionEventSink() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT ItemInterface(VARIANT* item, IUnknown** out);

  ComPtr<IKSEventSinkHost> host_;
  LONG tag_;
  IID itemIid_;
};

// Makes a CKSCollectionEventSink for host (tag, itemIid) and advises it on source's connection point for
// IKSTableViewCollectionEvents; the connection point then holds the sink. *cookie (optional) receives the
// connection's cookie, with which the subscriber may unadvise. The sink reports with error's table. A failure is
// copied into error and returned; E_INVALIDARG raised on error for a null host or source.
HRESULT KsAdviseCollectionEvents(CKSError& error, LONG tag, REFIID itemIid, IKSEventSinkHost* host,
                                 IUnknown* source, DWORD* cookie = nullptr);
