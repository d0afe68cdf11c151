#include "CKSCollectionEventSink.h"

#include <new>

CKSCollectionEventSink::CKSCollectionEventSink(const KsErrorTable* errorTable, IKSEventSinkHost* host, LONG tag,
                                               REFIID itemIid)
    : host_(host), tag_(tag), itemIid_(itemIid) {
  Error().SetErrorTable(errorTable);
  Error().SetInterfaceId(IID_IKSTableViewCollectionEvents);
  InitTypeInfo(IID_IKSTableViewCollectionEvents, static_cast<IKSTableViewCollectionEvents*>(this));
}

CKSCollectionEventSink::~CKSCollectionEventSink() {
  if (host_) host_->DetachSink(tag_);
}

void* CKSCollectionEventSink::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSTableViewCollectionEvents) {
    return static_cast<IKSTableViewCollectionEvents*>(this);
  }
  return nullptr;
}

HRESULT CKSCollectionEventSink::AdviseOn(IUnknown* source, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!source) return Error().Raise(E_INVALIDARG);
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return Error().TakeOverFailure(hr, source);
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point);
  if (FAILED(hr)) return Error().TakeOverFailure(hr, container.Get());
  DWORD connection = 0;
  hr = point->Advise(static_cast<IKSTableViewCollectionEvents*>(this), &connection);
  if (FAILED(hr)) return Error().TakeOverFailure(hr, point.Get());
  if (cookie) *cookie = connection;
  return S_OK;
}

// The item's interface pointer (one indirection for VT_BYREF) queried for the item IID; *out owned by the caller.
HRESULT CKSCollectionEventSink::ItemInterface(VARIANT* item, IUnknown** out) {
  *out = nullptr;
  if (!item) return Error().Raise(E_INVALIDARG);
  VARTYPE type = item->vt & ~VT_BYREF;
  if (type != VT_DISPATCH && type != VT_UNKNOWN) return Error().Raise(E_UNEXPECTED);
  IUnknown* unknown = nullptr;
  if (item->vt & VT_BYREF) {
    if (!item->ppunkVal) return Error().Raise(E_INVALIDARG);
    unknown = *item->ppunkVal;
  } else {
    unknown = item->punkVal;
  }
  if (!unknown) return Error().Raise(E_INVALIDARG);
  HRESULT hr = unknown->QueryInterface(itemIid_, reinterpret_cast<void**>(out));
  return Error().TakeOverFailure(hr, unknown);
}

HRESULT CKSCollectionEventSink::BeforeAdd(VARIANT* item, VARIANT_BOOL* allowed) {
  if (!item || !allowed) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(host_->BeforeAdd(tag_, item, allowed), host_.Get());
}

HRESULT CKSCollectionEventSink::BeforeRemove(VARIANT* item, VARIANT_BOOL* allowed) {
  if (!item || !allowed) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(host_->BeforeRemove(tag_, item, allowed), host_.Get());
}

HRESULT CKSCollectionEventSink::ItemAdded(VARIANT* item, LONG position) {
  ComPtr<IUnknown> typed;
  HRESULT hr = ItemInterface(item, &typed);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(host_->ItemAdded(tag_, position, itemIid_, typed.Get()), host_.Get());
}

HRESULT CKSCollectionEventSink::ItemRemoved(VARIANT* item) {
  ComPtr<IUnknown> typed;
  HRESULT hr = ItemInterface(item, &typed);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(host_->ItemRemoved(tag_, itemIid_, typed.Get()), host_.Get());
}

HRESULT CKSCollectionEventSink::ItemMoved(VARIANT* item, LONG position, VARIANT* argument) {
  if (!item) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(host_->ItemMoved(tag_, item, position, argument), host_.Get());
}

HRESULT KsAdviseCollectionEvents(CKSError& error, LONG tag, REFIID itemIid, IKSEventSinkHost* host,
                                 IUnknown* source, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!host || !source) return error.Raise(E_INVALIDARG);
  CKSCollectionEventSink* sink = new (std::nothrow) CKSCollectionEventSink(error.ErrorTable(), host, tag, itemIid);
  if (!sink) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = sink->AdviseOn(source, cookie);
  if (FAILED(hr)) error.AssignFrom(sink->Error());
  sink->CKSBase::Release();  // after success the connection point holds the sink
  return hr;
}
