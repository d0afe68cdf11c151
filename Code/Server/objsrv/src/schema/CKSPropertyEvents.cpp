#include "CKSPropertyEvents.h"

#include "CLibrary.h"

#include <vector>
#include <new>

namespace {

constexpr DISPID kPropertyWritten = 1;
constexpr DISPID kCanReadProperty = 2;
constexpr DISPID kPropertyChanged = 3;
constexpr BYTE kByRef = 0x40;
const BYTE kWrittenTypes[] = {VT_DISPATCH, VT_VARIANT, 0};
const BYTE kCanReadTypes[] = {VT_DISPATCH, kByRef | VT_BOOL, 0};
const BYTE kChangedTypes[] = {VT_BSTR, VT_DISPATCH, 0};

}  // namespace

CKSPropertyEvents::CKSPropertyEvents(IConnectionPointContainer* container, CLibrary* library)
    : CKSDispatchDriver(IID_IKSPropertyEvents),
      container_(container),
      library_(library),
      sinks_(std::make_shared<Sinks>()) {
  InitTypeInfo(IID_IKSPropertyEvents, static_cast<IKSPropertyEvents*>(this));
}

CKSPropertyEvents::CKSPropertyEvents(IConnectionPointContainer* container, CLibrary* library,
                                     std::shared_ptr<Sinks> sinks, DWORD position)
    : CKSDispatchDriver(IID_IKSPropertyEvents),
      container_(container),
      ownedContainer_(container),
      library_(library),
      sinks_(std::move(sinks)),
      position_(position),
      clone_(true) {
  InitTypeInfo(IID_IKSPropertyEvents, static_cast<IKSPropertyEvents*>(this));
}

CKSPropertyEvents::~CKSPropertyEvents() = default;

void* CKSPropertyEvents::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) return static_cast<IConnectionPoint*>(this);
  if (iid == IID_IKSPropertyEvents) return static_cast<IKSPropertyEvents*>(this);
  if (iid == IID_IEnumConnections) return static_cast<IEnumConnections*>(this);
  return nullptr;
}

// The container's own reference (the first) is not passed on; every later one is a client's and is also one on
// the container.
void CKSPropertyEvents::OnAddRef(LONG count) {
  if (!clone_ && container_ && count > 1) container_->AddRef();
}

void CKSPropertyEvents::OnRelease(LONG count) {
  if (!clone_ && container_ && count > 0) container_->Release();
}

// ---- Fan-out

template <class Call>
HRESULT CKSPropertyEvents::FanOut(Call&& call) {
  std::vector<ComPtr<IKSPropertyEvents>> sinks;
  sinks.reserve(sinks_->byCookie.size());
  for (const auto& entry : sinks_->byCookie) sinks.push_back(entry.second);
  HRESULT hr = S_OK;
  for (const ComPtr<IKSPropertyEvents>& sink : sinks) {
    SetTarget(sink.Get(), false);
    bool stop = false;
    hr = EndOfCall(call(&stop));
    if (FAILED(hr) || stop) break;
  }
  SetTarget(nullptr, false);
  return hr;
}

// A sink that lacks the event's member simply does not listen to it.
HRESULT CKSPropertyEvents::EndOfCall(HRESULT hr) {
  if (hr != DISP_E_MEMBERNOTFOUND) return hr;
  Error().ClearErrorInfo();
  return S_OK;
}

HRESULT CKSPropertyEvents::PropertyWritten(IDispatch* property, VARIANT* oldValue) {
  if (!property || !oldValue) return Error().Raise(E_INVALIDARG);
  return FanOut([&](bool*) {
    return InvokeHelper(kPropertyWritten, DISPATCH_METHOD, VT_EMPTY, nullptr, kWrittenTypes, property, oldValue);
  });
}

HRESULT CKSPropertyEvents::CanReadProperty(IDispatch* property, VARIANT_BOOL* allowed) {
  if (!property || !allowed) return Error().Raise(E_INVALIDARG);
  *allowed = VARIANT_TRUE;
  return FanOut([&](bool* stop) {
    HRESULT hr = InvokeHelper(kCanReadProperty, DISPATCH_METHOD, VT_EMPTY, nullptr, kCanReadTypes, property, allowed);
    *stop = *allowed == VARIANT_FALSE;
    return hr;
  });
}

HRESULT CKSPropertyEvents::PropertyChanged(BSTR ownerId, IDispatch* property) {
  if (!ownerId || !property) return Error().Raise(E_INVALIDARG);
  return FanOut([&](bool*) {
    return InvokeHelper(kPropertyChanged, DISPATCH_METHOD, VT_EMPTY, nullptr, kChangedTypes,
                        static_cast<const OLECHAR*>(ownerId), property);
  });
}

// ---- IConnectionPoint

HRESULT CKSPropertyEvents::GetConnectionInterface(IID* iid) {
  if (!iid) return Error().Raise(E_INVALIDARG);
  *iid = IID_IKSPropertyEvents;
  return S_OK;
}

HRESULT CKSPropertyEvents::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return Error().Raise(E_INVALIDARG);
  *container = container_;
  if (container_) container_->AddRef();  // the caller's reference
  return container_ ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSPropertyEvents::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return Error().Raise(E_INVALIDARG);
  *cookie = 0;
  ComPtr<IKSPropertyEvents> events;
  HRESULT hr = sink->QueryInterface(IID_IKSPropertyEvents, reinterpret_cast<void**>(&events));
  if (hr == E_NOINTERFACE) return Error().Raise(CONNECT_E_CANNOTCONNECT);
  if (FAILED(hr)) return hr;
  return Error().Guard([&] {
    DWORD next = sinks_->nextCookie;
    sinks_->byCookie.emplace(next, std::move(events));
    sinks_->nextCookie = next + 1;
    *cookie = next;
    return S_OK;
  }, E_OUTOFMEMORY);
}

HRESULT CKSPropertyEvents::Unadvise(DWORD cookie) {
  auto found = sinks_->byCookie.find(cookie);
  if (found == sinks_->byCookie.end()) return Error().Raise(CONNECT_E_NOCONNECTION);
  ComPtr<IKSPropertyEvents> sink = std::move(found->second);
  sinks_->byCookie.erase(found);
  return S_OK;  // the sink is released here, after the entry is gone
}

HRESULT CKSPropertyEvents::EnumConnections(IEnumConnections** connections) {
  if (!connections) return Error().Raise(E_INVALIDARG);
  *connections = static_cast<IEnumConnections*>(this);
  AddRef();  // the caller's reference
  return S_OK;
}

// ---- IEnumConnections

HRESULT CKSPropertyEvents::Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) {
  if (!connections || !fetched) return Error().Raise(E_INVALIDARG);
  *fetched = 0;
  ULONG filled = 0;
  DWORD position = position_;
  for (auto it = sinks_->byCookie.lower_bound(position_); it != sinks_->byCookie.end() && filled < count; ++it) {
    IUnknown* unknown = nullptr;
    HRESULT hr = it->second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) {
      for (ULONG i = 0; i < filled; ++i) connections[i].pUnk->Release();
      return Error().TakeOver(hr, it->second.Get());
    }
    connections[filled].pUnk = unknown;  // the caller's reference
    connections[filled].dwCookie = it->first;
    ++filled;
    position = it->first + 1;
  }
  position_ = position;
  *fetched = filled;
  return filled < count ? S_FALSE : S_OK;
}

HRESULT CKSPropertyEvents::Skip(ULONG count) {
  auto it = sinks_->byCookie.lower_bound(position_);
  ULONG skipped = 0;
  for (; it != sinks_->byCookie.end() && skipped < count; ++it, ++skipped) position_ = it->first + 1;
  return skipped < count ? S_FALSE : S_OK;
}

HRESULT CKSPropertyEvents::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT CKSPropertyEvents::Clone(IEnumConnections** clone) {
  if (!clone) return Error().Raise(E_INVALIDARG);
  *clone = nullptr;
  auto* copy = new (std::nothrow) CKSPropertyEvents(container_, library_.Get(), sinks_, position_);
  if (!copy) return Error().Raise(E_OUTOFMEMORY);
  *clone = static_cast<IEnumConnections*>(copy);  // the creation reference goes to the caller
  return S_OK;
}
