#include "CKSSectionEvents.h"

#include "CLibrary.h"
#include "KsErrorTable.h"

CKSSectionEvents::CKSSectionEvents(IConnectionPointContainer* container, CLibrary* library)
    : container_(container), library_(library) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSSectionEventSinkHost);
}

CKSSectionEvents::~CKSSectionEvents() = default;

void* CKSSectionEvents::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSSectionEventSinkHost) return static_cast<IKSSectionEventSinkHost*>(this);
  if (iid == IID_IConnectionPoint) return static_cast<IConnectionPoint*>(this);
  if (iid == IID_IEnumConnections) return static_cast<IEnumConnections*>(this);
  return nullptr;
}

// The section's own reference (the first) is not passed on; every later one is a client's and is also one on
// the section.
void CKSSectionEvents::OnAddRef(LONG count) {
  if (container_ && count > 1) container_->AddRef();
}

void CKSSectionEvents::OnRelease(LONG count) {
  if (container_ && count > 0) container_->Release();
}

// ---- Subscribing from inside the library

HRESULT CKSSectionEvents::Advise(CKSError& callerError, IUnknown* section, IUnknown* sink, DWORD* cookie) {
  if (!section || !sink || !cookie) return callerError.Raise(E_INVALIDARG);
  *cookie = 0;
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = section->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return callerError.Raise(hr);
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &point);
  if (FAILED(hr)) return callerError.TakeOver(hr, container.Get());
  hr = point->Advise(sink, cookie);
  return FAILED(hr) ? callerError.TakeOver(hr, point.Get()) : hr;
}

HRESULT CKSSectionEvents::Unadvise(CKSError& callerError, IUnknown* section, DWORD cookie) {
  if (!section) return callerError.Raise(E_INVALIDARG);
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = section->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return callerError.Raise(hr);
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &point);
  if (FAILED(hr)) return callerError.TakeOver(hr, container.Get());
  hr = point->Unadvise(cookie);
  return FAILED(hr) ? callerError.TakeOver(hr, point.Get()) : hr;
}

// ---- Firing

template <class Call>
HRESULT CKSSectionEvents::Fire(Call&& call) {
  HRESULT result = S_OK;
  // The size is read at every step: a sink may subscribe or unsubscribe while it is called.
  for (size_t slot = 0; slot < sinks_.size(); ++slot) {
    if (!sinks_[slot]) continue;
    ComPtr<IKSSectionEventSinkHost> sink;
    HRESULT hr = sinks_[slot]->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&sink));
    if (FAILED(hr)) {
      Error().TakeOver(hr, sinks_[slot].Get());
      result = hr == E_NOINTERFACE ? Error().Raise(CONNECT_E_CANNOTCONNECT) : hr;
      continue;  // stays the result only when no later sink is called
    }
    result = call(sink.Get());
    if (FAILED(result)) return Error().TakeOver(result, sink.Get());
  }
  return result;
}

HRESULT CKSSectionEvents::BeforeSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->BeforeSetAttribute(object, kind, name, value); });
}

HRESULT CKSSectionEvents::AfterSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->AfterSetAttribute(object, kind, name, value); });
}

HRESULT CKSSectionEvents::BeforeAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId,
                                                REFGUID relationClass, LONG flag) {
  return Fire([&](IKSSectionEventSinkHost* sink) {
    return sink->BeforeAddRelationByID(object, firstId, otherId, relationClass, flag);
  });
}

HRESULT CKSSectionEvents::AfterAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId,
                                               REFGUID relationClass, LONG flag) {
  return Fire([&](IKSSectionEventSinkHost* sink) {
    return sink->AfterAddRelationByID(object, firstId, otherId, relationClass, flag);
  });
}

HRESULT CKSSectionEvents::BeforeDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->BeforeDeleteRelationByID(object, firstId, secondId); });
}

HRESULT CKSSectionEvents::AfterDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->AfterDeleteRelationByID(object, firstId, secondId); });
}

HRESULT CKSSectionEvents::BeforeCreateVersion(IKSObject* object, GUID* versionId) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->BeforeCreateVersion(object, versionId); });
}

HRESULT CKSSectionEvents::AfterCreateVersion(IKSObject* object, GUID* versionId) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->AfterCreateVersion(object, versionId); });
}

HRESULT CKSSectionEvents::BeforeCreateRevision(IKSObject* object, LONG value) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->BeforeCreateRevision(object, value); });
}

HRESULT CKSSectionEvents::AfterCreateRevision(IKSObject* object, LONG value) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->AfterCreateRevision(object, value); });
}

HRESULT CKSSectionEvents::BeforeRestoreVersion(IKSObject* object, IUnknown* version) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->BeforeRestoreVersion(object, version); });
}

HRESULT CKSSectionEvents::AfterRestoreVersion(IKSObject* object, IUnknown* version) {
  return Fire([&](IKSSectionEventSinkHost* sink) { return sink->AfterRestoreVersion(object, version); });
}

// ---- IConnectionPoint

HRESULT CKSSectionEvents::GetConnectionInterface(IID* iid) {
  if (!iid) return Error().Raise(E_INVALIDARG);
  *iid = IID_IKSSectionEventSinkHost;
  return S_OK;
}

HRESULT CKSSectionEvents::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return Error().Raise(E_INVALIDARG);
  *container = container_;
  if (!container_) return Error().Raise(E_UNEXPECTED);
  container_->AddRef();  // the caller's reference
  return S_OK;
}

HRESULT CKSSectionEvents::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSSectionEventSinkHost> events;
  HRESULT hr = sink->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&events));
  if (FAILED(hr)) {
    Error().TakeOver(hr, sink);
    return hr == E_NOINTERFACE ? Error().Raise(CONNECT_E_CANNOTCONNECT) : hr;
  }
  return Error().Guard([&] {
    sinks_.push_back(std::move(events));  // on failure the table is unchanged and events releases the sink
    *cookie = static_cast<DWORD>(sinks_.size() - 1);
    return S_OK;
  }, E_OUTOFMEMORY);
}

HRESULT CKSSectionEvents::Unadvise(DWORD cookie) {
  if (cookie >= sinks_.size() || !sinks_[cookie]) return Error().Raise(CONNECT_E_NOCONNECTION);
  ComPtr<IKSSectionEventSinkHost> sink = std::move(sinks_[cookie]);
  sinks_[cookie].Reset();
  return S_OK;  // the sink is released here, after its slot is empty
}

HRESULT CKSSectionEvents::EnumConnections(IEnumConnections** connections) {
  if (!connections) return Error().Raise(E_INVALIDARG);
  AddRef();  // the caller's reference
  cursor_ = 0;
  *connections = static_cast<IEnumConnections*>(this);
  return S_OK;
}

// ---- IEnumConnections

HRESULT CKSSectionEvents::Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) {
  if (!connections || !fetched) return Error().Raise(E_INVALIDARG);
  *fetched = 0;
  ULONG filled = 0;
  size_t slot = cursor_;
  for (; slot < sinks_.size() && filled < count; ++slot) {
    if (!sinks_[slot]) continue;
    IUnknown* unknown = nullptr;
    HRESULT hr = sinks_[slot]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) {
      for (ULONG i = 0; i < filled; ++i) connections[i].pUnk->Release();
      return Error().TakeOver(hr, sinks_[slot].Get());
    }
    connections[filled].pUnk = unknown;  // the caller's reference
    connections[filled].dwCookie = static_cast<DWORD>(slot);
    ++filled;
  }
  cursor_ = slot;
  *fetched = filled;
  return filled < count ? S_FALSE : S_OK;
}

HRESULT CKSSectionEvents::Skip(ULONG count) {
  if (count > sinks_.size() - cursor_) {
    cursor_ = sinks_.size();
    return S_FALSE;
  }
  cursor_ += count;
  return S_OK;
}

HRESULT CKSSectionEvents::Reset() {
  cursor_ = 0;
  return S_OK;
}

HRESULT CKSSectionEvents::Clone(IEnumConnections** clone) {
  if (clone) *clone = nullptr;
  return Error().Raise(E_NOTIMPL);
}
