#include "CKSObjectCollectionEventSink.h"

#include "CKSEDMBase.h"
#include "KsCacheCollections.h"
#include "KsErrorTable.h"

#include <objsrv/KsomObject.h>

#include <new>

CKSObjectCollectionEventSink::CKSObjectCollectionEventSink(IUnknown* section, LONG tag, REFIID itemIid,
                                                           IKSEventSinkHost* target, bool weak)
    : CKSObjectCounter(section), target_(target), tag_(tag), itemIid_(itemIid), weak_(weak) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSTableViewCollectionEvents);
  InitTypeInfo(IID_IKSTableViewCollectionEvents, static_cast<IKSTableViewCollectionEvents*>(this));
  if (!weak_) target_->AddRef();
}

CKSObjectCollectionEventSink::~CKSObjectCollectionEventSink() {
  if (!target_) return;
  target_->DetachSink(tag_);
  if (!weak_) target_->Release();
}

HRESULT CKSObjectCollectionEventSink::CreateInstance(IUnknown* section, LONG tag, REFIID itemIid,
                                                     IKSEventSinkHost* target, bool allowWeak,
                                                     IKSTableViewCollectionEvents** events) {
  if (!events) return E_INVALIDARG;
  *events = nullptr;
  if (!target) return E_INVALIDARG;
  const bool weak = allowWeak && KsGetCacheCollections();
  auto* sink = new (std::nothrow) CKSObjectCollectionEventSink(section, tag, itemIid, target, weak);
  if (!sink) return E_OUTOFMEMORY;
  *events = static_cast<IKSTableViewCollectionEvents*>(sink);
  return S_OK;
}

void* CKSObjectCollectionEventSink::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSTableViewCollectionEvents) {
    return static_cast<IKSTableViewCollectionEvents*>(this);
  }
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSObjectCollectionEventSink::Forwarded(HRESULT hr) {
  return FAILED(hr) ? Error().TakeOver(hr, target_) : hr;
}

HRESULT CKSObjectCollectionEventSink::PersistentObjectOf(VARIANT* item, ComPtr<IUnknown>& object) {
  const VARTYPE type = item->vt & ~VT_BYREF;
  if (type != VT_DISPATCH && type != VT_UNKNOWN) return Error().Raise(DISP_E_BADVARTYPE);
  IUnknown* held = (item->vt & VT_BYREF) ? (item->ppunkVal ? *item->ppunkVal : nullptr) : item->punkVal;
  if (!held) return Error().Raise(DISP_E_BADVARTYPE);
  ComPtr<IUnknown> offered;
  HRESULT hr = held->QueryInterface(itemIid_, reinterpret_cast<void**>(&offered));
  if (FAILED(hr)) return Error().TakeOver(hr, held);
  return KsGetPersistentObjectOf(Error(), held, &object);
}

HRESULT CKSObjectCollectionEventSink::BeforeAdd(VARIANT* item, VARIANT_BOOL* allowed) {
  if (!item || !allowed) return Error().Raise(E_INVALIDARG);
  *allowed = VARIANT_FALSE;
  ComPtr<IUnknown> object;
  const HRESULT hr = PersistentObjectOf(item, object);
  if (FAILED(hr)) return hr;
  *allowed = VARIANT_TRUE;
  return Forwarded(target_->BeforeAdd(tag_, item, allowed));
}

HRESULT CKSObjectCollectionEventSink::BeforeRemove(VARIANT* item, VARIANT_BOOL* allowed) {
  if (!item || !allowed) return Error().Raise(E_INVALIDARG);
  return Forwarded(target_->BeforeRemove(tag_, item, allowed));
}

HRESULT CKSObjectCollectionEventSink::ItemAdded(VARIANT* item, LONG position) {
  if (!item) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> object;
  const HRESULT hr = PersistentObjectOf(item, object);
  if (FAILED(hr)) return hr;
  return Forwarded(target_->ItemAdded(tag_, position, IID_IKSObject, object.Get()));
}

HRESULT CKSObjectCollectionEventSink::ItemRemoved(VARIANT* item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> object;
  const HRESULT hr = PersistentObjectOf(item, object);
  if (FAILED(hr)) return hr;
  return Forwarded(target_->ItemRemoved(tag_, IID_IKSObject, object.Get()));
}

HRESULT CKSObjectCollectionEventSink::ItemMoved(VARIANT* item, LONG position, VARIANT* argument) {
  if (!item) return Error().Raise(E_INVALIDARG);
  return Forwarded(target_->ItemMoved(tag_, item, position, argument));
}
