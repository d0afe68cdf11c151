// CKSPropertyEvents: the one connection point of a property collection, for IKSPropertyEvents. Sinks are kept
// under cookies that count from 0 and are never reused; an event goes to every sink in cookie order, late-bound
// through IDispatch (the dispatch driver's event-source form).
//
// Fan-out: a sink without the event's member (DISP_E_MEMBERNOTFOUND) is passed over; any other failure ends the
// fan-out and is returned, so the value object that raised PropertyChanged undoes its write. CanReadProperty
// stops at the first sink that withholds the read. The sinks are taken as they are when an event starts, so a
// sink may advise or unadvise while it is called.
//
// Two forms. The point itself belongs to its collection (the container): it is deleted with it, and every
// AddRef and Release a client makes on the point is one on the container too, so holding the point keeps the
// collection alive. An enumerator clone shares the point's sinks and holds a counted reference on the container.
//
// The enumeration of connections (IEnumConnections) moves over live connections only: Skip skips connections,
// Next answers S_FALSE whenever it returns fewer than asked, and a clone continues where its source stands.
//
// Threads: the collection's apartment; no locks.
#pragma once

#include "CKSDispatchDriver.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <objsrv/KsomAutomation.h>

#include <map>
#include <memory>

class CLibrary;

class CKSPropertyEvents final : public CKSDispatchDriver,
                                public IKSPropertyEvents,
                                public IConnectionPoint,
                                public IEnumConnections {
 public:
  // The point of container (not counted: the container owns the point and outlives it).
  CKSPropertyEvents(IConnectionPointContainer* container, CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  size_t ConnectionCount() const { return sinks_->byCookie.size(); }

  // IKSPropertyEvents: the fan-out. E_INVALIDARG for a missing argument; S_OK without sinks.
  HRESULT PropertyWritten(IDispatch* property, VARIANT* oldValue) override;
  HRESULT CanReadProperty(IDispatch* property, VARIANT_BOOL* allowed) override;
  HRESULT PropertyChanged(BSTR ownerId, IDispatch* property) override;

  // IConnectionPoint. Advise: CONNECT_E_CANNOTCONNECT for a sink without IKSPropertyEvents. Unadvise:
  // CONNECT_E_NOCONNECTION for a cookie that is not connected.
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  // This point's own enumerator part (its position is shared by all who enumerate through the point).
  HRESULT EnumConnections(IEnumConnections** connections) override;

  // IEnumConnections
  HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumConnections** clone) override;

 protected:
  ~CKSPropertyEvents() override;
  void* GetInterface(REFIID iid) override;
  void OnAddRef(LONG count) override;
  void OnRelease(LONG count) override;

 private:
  struct Sinks {
    std::map<DWORD, ComPtr<IKSPropertyEvents>> byCookie;
    DWORD nextCookie = 0;
  };
  // The enumerator-clone form.
  CKSPropertyEvents(IConnectionPointContainer* container, CLibrary* library, std::shared_ptr<Sinks> sinks,
                    DWORD position);

  // Calls one event on every sink (in cookie order) until call fails or stop says so.
  template <class Call>
  HRESULT FanOut(Call&& call);
  HRESULT EndOfCall(HRESULT hr);

  IConnectionPointContainer* container_;                // not counted in the point form
  ComPtr<IConnectionPointContainer> ownedContainer_;    // the clone's reference
  ComPtr<CLibrary> library_;
  std::shared_ptr<Sinks> sinks_;
  DWORD position_ = 0;  // the cookie from which IEnumConnections continues
  bool clone_ = false;
};
