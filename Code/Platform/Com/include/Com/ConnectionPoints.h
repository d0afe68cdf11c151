// Connection points for objects that fire events.
//
// The object derives from CvConnectionPointContainer (besides CvObjectRoot and its interfaces, listing
// IConnectionPointContainer in its interface table) and holds one CvConnectionPoint member per event interface:
//
//   class Source : public CvObjectRoot, public IFoo, public CvConnectionPointContainer {
//     CvConnectionPoint events_{IID_IFooEvents, this};
//     ... events_.FireEach<IFooEvents>([&](IFooEvents* sink) { return sink->Changed(); });
//   };
//
// A connection point is its own COM identity (IUnknown, IConnectionPoint) but lives and counts with its
// container object: its AddRef/Release are the container's, so a client holding only the point keeps the whole
// object alive. Points are found in declaration order. The owner should call UnadviseAll in FinalRelease, so
// that sinks are released while the object is still whole.
#pragma once

#include <Base/Export.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

CV_BEGIN_EXPORTS

class CvConnectionPointContainer;

class CvConnectionPoint final : public IConnectionPoint {
 public:
  // Registers the point with its container (the object it is a member of), which must outlive it.
  CvConnectionPoint(REFIID eventIid, CvConnectionPointContainer* container);
  ~CvConnectionPoint();
  CvConnectionPoint(const CvConnectionPoint&) = delete;
  CvConnectionPoint& operator=(const CvConnectionPoint&) = delete;

  // IUnknown and IConnectionPoint answer with the point; anything else E_NOINTERFACE. Counts are the container's.
  HRESULT QueryInterface(REFIID iid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // E_POINTER for null out pointers.
  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  // Queries the sink for the event interface and keeps that reference under a new cookie (1, 2, ... never
  // reused while the point lives). CONNECT_E_CANNOTCONNECT when the sink lacks the interface, E_POINTER for
  // null arguments (*pdwCookie is 0 on failure).
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  // Releases the sink of the cookie. CONNECT_E_NOCONNECTION for a cookie that is not connected.
  HRESULT Unadvise(DWORD dwCookie) override;
  // A snapshot of the connections (cookie order) that the caller owns.
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  const IID& EventIid() const { return eventIid_; }
  size_t ConnectionCount() const;
  // The connected sinks (event-interface pointers) in cookie order, each with a reference.
  std::vector<ComPtr<IUnknown>> Sinks() const;
  // Calls `call` for each sink connected when firing starts, in cookie order, on the calling thread, without
  // holding the point's lock (a sink may Advise/Unadvise meanwhile). Stops at the first failing sink and
  // returns its result (a veto reaches the firer); S_OK otherwise, also when nothing is connected.
  HRESULT Fire(const std::function<HRESULT(IUnknown* sink)>& call) const;
  template <class Events, class Call>
  HRESULT FireEach(Call&& call) const {
    return Fire([&](IUnknown* sink) { return call(static_cast<Events*>(sink)); });
  }
  // Releases every sink (the owner's shutdown; breaks reference cycles through sinks).
  void UnadviseAll();

 private:
  const IID eventIid_;
  CvConnectionPointContainer* const container_;  // not owned: the point is a part of it
  mutable std::mutex mutex_;
  DWORD nextCookie_ = 1;                                    // guarded by mutex_
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks_;  // guarded by mutex_; cookie order
};

// IConnectionPointContainer over the CvConnectionPoint members of the derived object. The IUnknown methods are
// the derived object's.
class CvConnectionPointContainer : public IConnectionPointContainer {
 public:
  // A snapshot of the points, each with a reference, owned by the caller.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  // The point of event interface riid with a reference for the caller. CONNECT_E_NOCONNECTION when the object
  // has none, E_POINTER for null ppCP.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

 protected:
  CvConnectionPointContainer() = default;
  ~CvConnectionPointContainer() = default;

 private:
  friend class CvConnectionPoint;
  std::vector<CvConnectionPoint*> points_;  // members of the same object; fixed once it is constructed
};

// Snapshot enumerators of connections and of connection points (see <Com/EnumVariant.h> for the rules).
// Each element is held with a reference; Next hands out new references. The caller owns *out.
HRESULT CvCreateEnumConnections(const CONNECTDATA* items, ULONG count, IEnumConnections** out);
HRESULT CvCreateEnumConnectionPoints(IConnectionPoint* const* items, ULONG count, IEnumConnectionPoints** out);

CV_END_EXPORTS
