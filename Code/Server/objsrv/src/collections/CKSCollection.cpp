#include "CKSCollection.h"

#include "KsErrorTable.h"

#include <Base/WideString.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>

#include <new>
#include <utility>

namespace {

CKSMap* NewMap() {
  CKSMap* map = new (std::nothrow) CKSMap();
  return map;
}

}  // namespace

CKSCollection::CKSCollection(IUnknown* creator) : CKSObjectCounter(creator), creator_(creator) {
  map_.Attach(NewMap());  // the map's creation reference becomes ours
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSCollection);
  InitTypeInfo(IID_IKSCollection, static_cast<IKSCollection*>(this));
}

CKSCollection::CKSCollection(IUnknown* creator, CKSMap* map, ULONG cursor)
    : CKSObjectCounter(creator), creator_(creator), map_(map), cursor_(cursor) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSCollection);
  InitTypeInfo(IID_IKSCollection, static_cast<IKSCollection*>(this));
}

void* CKSCollection::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSCollection) return static_cast<IKSCollection*>(this);
  if (iid == IID_IEnumVARIANT) return static_cast<IEnumVARIANT*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSCollection::get_Count(LONG* count) {
  if (count) *count = map_ ? static_cast<LONG>(map_->Count()) : 0;
  return S_OK;
}

HRESULT CKSCollection::get_Item(BSTR key, IDispatch** object) {
  if (object) *object = nullptr;
  if (!key || !object) return Error().Raise(E_INVALIDARG);
  if (!map_) return E_FAIL;
  ComPtr<CKSCollectionElement> element;
  HRESULT hr = map_->FindByKey(key, &element);
  if (FAILED(hr)) return hr;  // not found: no error information, callers test for it
  *object = ComPtr<IDispatch>(element->Object()).Detach();  // a reference for the caller
  return S_OK;
}

HRESULT CKSCollection::ElementAtIndex(LONG index, CKSCollectionElement** out) {
  HRESULT hr = map_->ElementAt(static_cast<ULONG>(index), out);
  if (FAILED(hr)) Error().Raise(hr);
  return hr;
}

HRESULT CKSCollection::get_ItemByIndex(LONG index, IDispatch** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  if (!map_) return E_FAIL;
  ComPtr<CKSCollectionElement> element;
  HRESULT hr = ElementAtIndex(index, &element);
  if (FAILED(hr)) return hr;
  *object = ComPtr<IDispatch>(element->Object()).Detach();  // a reference for the caller
  return S_OK;
}

HRESULT CKSCollection::get_KeyByIndex(LONG index, BSTR* key) {
  if (!key) return Error().Raise(E_INVALIDARG);
  *key = nullptr;
  if (!map_) return E_FAIL;
  ComPtr<CKSCollectionElement> element;
  HRESULT hr = ElementAtIndex(index, &element);
  if (FAILED(hr)) return hr;
  BSTR copy = SysAllocStringLen(element->Key(), SysStringLen(element->Key()));
  if (!copy) return Error().Raise(E_OUTOFMEMORY);
  *key = copy;
  return S_OK;
}

// Tells the observer (when one is set) about an addition or removal of object. A failure is taken over into
// this collection's error object and returned: the caller drops the change.
HRESULT CKSCollection::TellObserver(bool adding, IDispatch* object) {
  // Held for the call: an observer may clear or replace itself while it is told.
  const ComPtr<IKSCollectionObserver> observer = observer_;
  if (!observer) return S_OK;
  HRESULT hr = adding ? observer->ItemAdding(observerCookie_, object)
                      : observer->ItemRemoving(observerCookie_, object);
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, observer.Get());
    Error().LogIfListed(hr);
  }
  return hr;
}

HRESULT CKSCollection::Add(BSTR key, IDispatch* object) {
  if (!key) return Error().Raise(E_INVALIDARG);
  if (!map_) return E_FAIL;
  ComPtr<CKSCollectionElement> existing;
  if (SUCCEEDED(map_->FindByKey(key, &existing))) return Error().Raise(KSOM_E_OBJECTEXISTS, 0, key);
  Error().Clear();
  ComPtr<CKSCollectionElement> element;
  element.Attach(new (std::nothrow) CKSCollectionElement(map_->NextNumber(), key, object));
  if (!element || !element->Key()) return Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = map_->Append(element.Get());
  if (FAILED(hr)) return Error().Raise(hr);
  hr = TellObserver(true, object);
  if (FAILED(hr)) {
    // Vetoed: the element goes again without a removal notice, so the collection is as it was.
    map_->RemoveByKey(key);
    return Error().Raise(hr);
  }
  return S_OK;
}

HRESULT CKSCollection::Remove(BSTR key) {
  if (!key) return Error().Raise(E_INVALIDARG);
  if (!map_) return E_FAIL;
  ComPtr<CKSCollectionElement> element;
  HRESULT hr = map_->FindByKey(key, &element);
  if (FAILED(hr)) return hr;
  hr = TellObserver(false, element->Object());
  if (FAILED(hr)) return hr;
  return map_->RemoveByKey(key);
}

HRESULT CKSCollection::SetObserver(LONG cookie, IUnknown* observer) {
  // The observer is called through IKSCollectionObserver; an object without it cannot be one.
  ComPtr<IKSCollectionObserver> typed;
  if (observer) {
    HRESULT hr = observer->QueryInterface(IID_IKSCollectionObserver, reinterpret_cast<void**>(&typed));
    if (FAILED(hr)) return Error().Raise(hr);
  }
  observer_ = std::move(typed);
  observerCookie_ = cookie;
  return S_OK;
}

HRESULT CKSCollection::get_NewEnum(IUnknown** enumerator) {
  if (!enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = static_cast<IEnumVARIANT*>(this);
  AddRef();
  return S_OK;
}

HRESULT CKSCollection::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
  if (!rgVar || !pCeltFetched) return Error().Raise(E_INVALIDARG);
  *pCeltFetched = 0;
  if (!map_) return Error().Raise(E_OUTOFMEMORY);
  ULONG fetched = 0;
  while (fetched < celt && cursor_ < map_->Count()) {
    ComPtr<CKSCollectionElement> element;
    map_->ElementAt(cursor_++, &element);
    VariantInit(&rgVar[fetched]);
    rgVar[fetched].vt = VT_DISPATCH;
    rgVar[fetched].pdispVal = ComPtr<IDispatch>(element->Object()).Detach();  // a reference for the caller
    ++fetched;
  }
  *pCeltFetched = fetched;
  return fetched < celt ? S_FALSE : S_OK;
}

HRESULT CKSCollection::Skip(ULONG celt) {
  if (!map_) return Error().Raise(E_OUTOFMEMORY);
  ULONG count = map_->Count();
  if (celt > count - (cursor_ < count ? cursor_ : count)) {
    cursor_ = count;
    return S_FALSE;
  }
  cursor_ += celt;
  return S_OK;
}

HRESULT CKSCollection::Reset() {
  cursor_ = 0;
  return S_OK;
}

HRESULT CKSCollection::Clone(IEnumVARIANT** ppEnum) {
  if (!ppEnum) return Error().Raise(E_INVALIDARG);
  *ppEnum = nullptr;
  CKSCollection* clone = new (std::nothrow) CKSCollection(creator_.Get(), map_.Get(), cursor_);
  if (!clone) return Error().Raise(E_OUTOFMEMORY);
  *ppEnum = static_cast<IEnumVARIANT*>(clone);  // the creation reference goes to the caller
  return S_OK;
}

HRESULT KsCreateCollection(CKSError& error, IUnknown* creator, IKSCollection** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  CKSCollection* collection = new (std::nothrow) CKSCollection(creator);
  if (!collection) return error.Raise(E_OUTOFMEMORY);
  if (!collection->Map()) {
    collection->CKSBase::Release();
    return error.Raise(E_OUTOFMEMORY);
  }
  *out = static_cast<IKSCollection*>(collection);  // the creation reference goes to the caller
  return S_OK;
}
