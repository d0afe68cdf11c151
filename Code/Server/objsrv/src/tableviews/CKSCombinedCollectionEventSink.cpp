#include "CKSCombinedCollectionEventSink.h"

#include "KsErrorTable.h"

#include <Com/ComPtr.h>

#include <new>

CKSCombinedCollectionEventSink::CKSCombinedCollectionEventSink(IKSEventSinkHost* host, LONG tag)
    : host_(host), tag_(tag) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSTableViewCollectionEvents);
  InitTypeInfo(IID_IKSTableViewCollectionEvents, static_cast<IKSTableViewCollectionEvents*>(this));
}

CKSCombinedCollectionEventSink::~CKSCombinedCollectionEventSink() {
  if (host_) host_->DetachSink(tag_);
  host_ = nullptr;
}

void* CKSCombinedCollectionEventSink::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSTableViewCollectionEvents) {
    return static_cast<IKSTableViewCollectionEvents*>(this);
  }
  return nullptr;
}

HRESULT CKSCombinedCollectionEventSink::BeforeAdd(VARIANT* item, VARIANT_BOOL* allowed) {
  if (!item || !allowed) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(host_->BeforeAdd(tag_, item, allowed), host_);
}

HRESULT CKSCombinedCollectionEventSink::BeforeRemove(VARIANT* item, VARIANT_BOOL* allowed) {
  if (!item || !allowed) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(host_->BeforeRemove(tag_, item, allowed), host_);
}

HRESULT CKSCombinedCollectionEventSink::ItemAdded(VARIANT* item, LONG position) {
  if (!item) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(host_->AfterAdd(tag_, item, position), host_);
}

HRESULT CKSCombinedCollectionEventSink::ItemRemoved(VARIANT* item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(host_->AfterRemove(tag_, item), host_);
}

HRESULT CKSCombinedCollectionEventSink::ItemMoved(VARIANT* item, LONG position, VARIANT* argument) {
  if (!item) return Error().Raise(E_INVALIDARG);
  return Error().TakeOverFailure(host_->ItemMoved(tag_, item, position, argument), host_);
}

HRESULT KsCreateCombinedCollectionSink(CKSError& error, LONG tag, IKSEventSinkHost* host, IUnknown* part,
                                       DWORD* cookie) {
  *cookie = 0;
  ComPtr<CKSCombinedCollectionEventSink> sink;
  sink.Attach(new (std::nothrow) CKSCombinedCollectionEventSink(host, tag));
  if (!sink) return error.Raise(E_OUTOFMEMORY);
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = error.Ask(part, IID_IConnectionPointContainer, &container);
  ComPtr<IConnectionPoint> point;
  if (SUCCEEDED(hr)) {
    hr = error.TakeOverFailure(container->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point),
                               container.Get());
  }
  if (SUCCEEDED(hr)) {
    hr = error.TakeOverFailure(point->Advise(static_cast<IKSTableViewCollectionEvents*>(sink.Get()), cookie),
                               point.Get());
  }
  return hr;
}
