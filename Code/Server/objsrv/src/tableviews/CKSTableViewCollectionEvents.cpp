#include "CKSTableViewCollectionEvents.h"

#include "CKSError.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomCollectionChecks.h>

#include <new>

CKSTableViewCollectionEvents::CKSTableViewCollectionEvents(IConnectionPointContainer* container, CKSError& error)
    : container_(container), error_(error) {}

CKSTableViewCollectionEvents::~CKSTableViewCollectionEvents() { ReleaseAll(); }

HRESULT CKSTableViewCollectionEvents::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *ppv = static_cast<IConnectionPoint*>(this);
  } else if (iid == IID_IEnumConnections) {
    *ppv = static_cast<IEnumConnections*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CKSTableViewCollectionEvents::AddRef() { return container_->AddRef(); }
ULONG CKSTableViewCollectionEvents::Release() { return container_->Release(); }

HRESULT CKSTableViewCollectionEvents::GetConnectionInterface(IID* iid) {
  if (!iid) return error_.Raise(E_INVALIDARG);
  *iid = IID_IKSTableViewCollectionEvents;
  return S_OK;
}

HRESULT CKSTableViewCollectionEvents::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return error_.Raise(E_INVALIDARG);
  *container = container_;
  container_->AddRef();
  return S_OK;
}

HRESULT CKSTableViewCollectionEvents::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return error_.Raise(E_INVALIDARG);
  ComPtr<IUnknown> events;
  HRESULT hr = sink->QueryInterface(IID_IKSTableViewCollectionEvents, reinterpret_cast<void**>(&events));
  if (FAILED(hr)) {
    error_.TakeOver(hr, sink);
    return hr == E_NOINTERFACE ? CONNECT_E_CANNOTCONNECT : hr;
  }
  try {
    sinks_.push_back(events);
  } catch (const std::bad_alloc&) {
    return error_.Raise(E_OUTOFMEMORY);
  }
  *cookie = static_cast<DWORD>(sinks_.size() - 1);
  return S_OK;
}

HRESULT CKSTableViewCollectionEvents::Unadvise(DWORD cookie) {
  if (cookie >= sinks_.size() || !sinks_[cookie]) return CONNECT_E_NOCONNECTION;
  // A sink that checks the collection's changes stays for the collection's life: whoever holds the collection
  // (a client among them) could otherwise take its check away and change what it guards.
  for (const IID* checks : {&IID_IKSCollectionMoveCheck, &IID_IKSCollectionItemDataCheck}) {
    ComPtr<IUnknown> check;
    if (SUCCEEDED(sinks_[cookie]->QueryInterface(*checks, reinterpret_cast<void**>(&check)))) {
      return error_.Raise(E_ACCESSDENIED);
    }
  }
  ComPtr<IUnknown> released = std::move(sinks_[cookie]);  // released after the slot is empty
  return S_OK;
}

HRESULT CKSTableViewCollectionEvents::EnumConnections(IEnumConnections** connections) {
  if (!connections) return error_.Raise(E_INVALIDARG);
  Reset();
  *connections = this;
  AddRef();
  return S_OK;
}

HRESULT CKSTableViewCollectionEvents::Next(ULONG count, CONNECTDATA* data, ULONG* fetched) {
  if (!data || !fetched) return error_.Raise(E_INVALIDARG);
  ULONG given = 0;
  for (; cursor_ < sinks_.size() && given < count; ++cursor_) {
    if (!sinks_[cursor_]) continue;
    HRESULT hr = sinks_[cursor_]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&data[given].pUnk));
    if (FAILED(hr)) {
      for (ULONG i = 0; i < given; ++i) data[i].pUnk->Release();
      *fetched = 0;
      return error_.TakeOver(hr, sinks_[cursor_].Get());
    }
    data[given++].dwCookie = static_cast<DWORD>(cursor_);
  }
  *fetched = given;
  return given < count ? S_FALSE : S_OK;
}

HRESULT CKSTableViewCollectionEvents::Skip(ULONG count) {
  cursor_ += count;
  if (cursor_ > sinks_.size()) {
    cursor_ = sinks_.size();
    return S_FALSE;
  }
  return S_OK;
}

HRESULT CKSTableViewCollectionEvents::Reset() {
  cursor_ = 0;
  return S_OK;
}

HRESULT CKSTableViewCollectionEvents::Clone(IEnumConnections** copy) {
  if (copy) *copy = nullptr;
  return E_NOTIMPL;
}

std::vector<ComPtr<IUnknown>> CKSTableViewCollectionEvents::Sinks() const {
  std::vector<ComPtr<IUnknown>> held;
  for (const ComPtr<IUnknown>& sink : sinks_) {
    if (sink) held.push_back(sink);
  }
  return held;
}

bool CKSTableViewCollectionEvents::HasSinks() const {
  for (const ComPtr<IUnknown>& sink : sinks_) {
    if (sink) return true;
  }
  return false;
}

void CKSTableViewCollectionEvents::ReleaseAllButFirst() {
  for (size_t i = 1; i < sinks_.size(); ++i) {
    ComPtr<IUnknown> released = std::move(sinks_[i]);
  }
}

void CKSTableViewCollectionEvents::ReleaseAll() {
  for (ComPtr<IUnknown>& slot : sinks_) {
    ComPtr<IUnknown> released = std::move(slot);
  }
}
