// CKSSectionEvents: the section's one connection point, for IKSSectionEventSinkHost. Persistent objects fire
// their Before/After events through the section's IKSSectionEventSinkHost; the section hands each event to this
// point, which calls the subscribed sinks in the order they subscribed.
//
// Firing: slots are visited in index order and the table is read afresh at every step, so a sink that
// subscribes during an event still receives it and a sink that unsubscribes is skipped. The first sink that
// fails stops the event (later sinks do not see it) and its HRESULT and error description are returned: a
// failing Before-event refuses the operation before anything is written. Without subscribers every event is
// accepted (S_OK).
//
// Cookies are slot indexes: slots are appended one at a time and never reused, so a cookie stays valid for the
// life of the point; the first sink gets cookie 0.
//
// Lifetime: made by the section on the first FindConnectionPoint with one reference that belongs to the section
// (and takes no section reference). Every further reference, a client's on the point or on its enumerator, is
// also one on the section, so a client holding the point keeps the section alive.
//
// Threads: the section's apartment; no locks.
//
// To listen from inside the library: Advise(callerError, section, sink, &cookie) and later
// Unadvise(callerError, section, cookie); sink must answer IKSSectionEventSinkHost (CKSSectionEventSink gives a
// base that accepts every event). To fire: ask the section for IKSSectionEventSinkHost and call the event; a
// failing Before-event must stop the operation with the returned HRESULT (Error().TakeOver(hr, host)).
#pragma once

#include "CKSBase.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <objsrv/KsomSection.h>

#include <vector>

class CLibrary;

class CKSSectionEvents final : public CKSBase,
                               public IKSSectionEventSinkHost,
                               public IConnectionPoint,
                               public IEnumConnections {
 public:
  // The point of container (not counted: the section owns the point and outlives every use of it).
  CKSSectionEvents(IConnectionPointContainer* container, CLibrary* library);

  // Subscribes sink to the events of section (any interface of a section): CONNECT_E_CANNOTCONNECT for a sink
  // without IKSSectionEventSinkHost. Failures go to callerError.
  static HRESULT Advise(CKSError& callerError, IUnknown* section, IUnknown* sink, DWORD* cookie);
  // Ends the subscription of cookie: CONNECT_E_NOCONNECTION when it is not subscribed.
  static HRESULT Unadvise(CKSError& callerError, IUnknown* section, DWORD cookie);

  KS_FORWARD_IUNKNOWN_TO_CKSBASE

  // The number of slots, empty ones included.
  size_t SlotCount() const { return sinks_.size(); }

  // IKSSectionEventSinkHost: the fan-out described above.
  HRESULT BeforeSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) override;
  HRESULT AfterSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) override;
  HRESULT BeforeAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId, REFGUID relationClass,
                                LONG flag) override;
  HRESULT AfterAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId, REFGUID relationClass,
                               LONG flag) override;
  HRESULT BeforeDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) override;
  HRESULT AfterDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) override;
  HRESULT BeforeCreateVersion(IKSObject* object, GUID* versionId) override;
  HRESULT AfterCreateVersion(IKSObject* object, GUID* versionId) override;
  HRESULT BeforeCreateRevision(IKSObject* object, LONG value) override;
  HRESULT AfterCreateRevision(IKSObject* object, LONG value) override;
  HRESULT BeforeRestoreVersion(IKSObject* object, IUnknown* version) override;
  HRESULT AfterRestoreVersion(IKSObject* object, IUnknown* version) override;

  // IConnectionPoint. Null out pointers give E_INVALIDARG.
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  // The point's own enumerator (one cursor per point), reset to the first slot.
  HRESULT EnumConnections(IEnumConnections** connections) override;

  // IEnumConnections. Next answers S_FALSE when it fills fewer than asked; Clone is not offered (E_NOTIMPL).
  HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumConnections** clone) override;

 protected:
  ~CKSSectionEvents() override;
  void* GetInterface(REFIID iid) override;
  void OnAddRef(LONG count) override;
  void OnRelease(LONG count) override;

 private:
  // Calls one event on every subscribed sink in slot order until one fails.
  template <class Call>
  HRESULT Fire(Call&& call);

  IConnectionPointContainer* container_;  // not counted
  ComPtr<CLibrary> library_;
  std::vector<ComPtr<IKSSectionEventSinkHost>> sinks_;  // a null slot was unsubscribed
  size_t cursor_ = 0;                                   // the next slot IEnumConnections::Next examines
};
