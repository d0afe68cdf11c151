#include "CKSSafePropertyCollection.h"

#include "CKSCollection.h"
#include "CKSSafeProperty.h"
#include "CLibrary.h"
#include "KsCollectionTypeInfo.h"
#include "KsErrorTable.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomAutomation.h>

#include <new>

CKSSafePropertyCollection::CKSSafePropertyCollection(CLibrary* library, DKSPropertyCollection* plain)
    : CKSObjectCounter(nullptr), library_(library), plain_(plain) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_DKSSafePropertyCollection);
}

CKSSafePropertyCollection::~CKSSafePropertyCollection() = default;

void* CKSSafePropertyCollection::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_DKSSafePropertyCollection) {
    return static_cast<DKSSafePropertyCollection*>(this);
  }
  return nullptr;
}

HRESULT CKSSafePropertyCollection::CreateInstance(CKSError& error, CLibrary* library, DKSPropertyCollection* plain,
                                                  DKSSafePropertyCollection** out, ITypeLib* typeLibrary) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  if (!plain) return error.Raise(E_INVALIDARG);
  ComPtr<CKSSafePropertyCollection> safe;
  safe.Attach(new (std::nothrow) CKSSafePropertyCollection(library, plain));
  if (!safe) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = safe->Fill(typeLibrary);
  if (FAILED(hr)) {
    error.AssignFrom(safe->Error());
    error.Publish();
    return hr;
  }
  *out = static_cast<DKSSafePropertyCollection*>(safe.Detach());  // the caller's reference
  return S_OK;
}

HRESULT CKSSafePropertyCollection::Fill(ITypeLib* typeLibrary) {
  if (filled_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = MakeItems(typeLibrary);
  ComPtr<IKSPropertyEvents> guard;
  if (SUCCEEDED(hr)) hr = FindGuard(&guard);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(plain_->get_Count(&count), plain_.Get());
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) hr = AddGuarded(i, guard.Get());
  if (FAILED(hr)) {
    items_ = nullptr;
    return hr;
  }
  filled_ = true;
  return S_OK;
}

HRESULT CKSSafePropertyCollection::MakeItems(ITypeLib* typeLibrary) {
  ComPtr<CKSCollection> items;
  items.Attach(new (std::nothrow) CKSCollection(nullptr));
  if (!items || !items->Map()) return Error().Raise(E_OUTOFMEMORY);
  ComPtr<ITypeInfo> info;
  HRESULT hr = KsCollectionTypeInfo(Error(), nullptr, IID_DKSSafePropertyCollection,
                                    static_cast<IKSCollection*>(items.Get()), typeLibrary, &info);
  if (FAILED(hr)) return hr;
  InitTypeInfoFrom(info.Get(), IID_DKSSafePropertyCollection, static_cast<DKSSafePropertyCollection*>(this));
  items_ = std::move(items);
  return S_OK;
}

// The plain collection's connection point, as the guard of every value.
HRESULT CKSSafePropertyCollection::FindGuard(IKSPropertyEvents** guard) {
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = Error().Ask(plain_.Get(), IID_IConnectionPointContainer, &container);
  if (FAILED(hr)) return hr;
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(IID_IKSPropertyEvents, &point);
  if (FAILED(hr)) return Error().TakeOver(hr, container.Get());
  return Error().Ask(point.Get(), IID_IKSPropertyEvents, guard);
}

HRESULT CKSSafePropertyCollection::AddGuarded(LONG index, IKSPropertyEvents* guard) {
  ComPtr<DKSProperty> value;
  HRESULT hr = plain_->get_ItemByIndex(index, &value);
  if (FAILED(hr)) return Error().TakeOver(hr, plain_.Get());
  ComPtr<DKSSafeProperty> safe;
  hr = CKSSafeProperty::CreateInstance(Error(), library_.Get(), value.Get(), guard, &safe);
  if (FAILED(hr)) return hr;
  BStr name;
  hr = value->get_InternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, value.Get());
  hr = items_->Add(name.Get(), safe.Get());
  return Error().TakeOverFailure(hr, static_cast<IKSCollection*>(items_.Get()));
}

HRESULT CKSSafePropertyCollection::HandOut(IDispatch* element, DKSSafeProperty** property) {
  if (!element) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(element, IID_DKSSafeProperty, property);
}

HRESULT CKSSafePropertyCollection::get_Name(BSTR* name) {
  return Error().TakeOverFailure(plain_->get_Name(name), plain_.Get());
}

HRESULT CKSSafePropertyCollection::get_Count(LONG* count) {
  return Error().TakeOverFailure(plain_->get_Count(count), plain_.Get());
}

HRESULT CKSSafePropertyCollection::get_Item(VARIANT key, DKSSafeProperty** property) {
  if (!property) return Error().Raise(E_INVALIDARG);
  *property = nullptr;
  if (!filled_ || !items_) return Error().Raise(E_UNEXPECTED);
  VariantValue plain;
  HRESULT hr = VariantCopyInd(plain.Ptr(), &key);
  if (FAILED(hr)) return Error().Raise(hr);
  if (plain.Type() != VT_BSTR) {
    VariantValue index;
    if (FAILED(VariantChangeType(index.Ptr(), plain.Ptr(), 0, VT_I4))) return Error().Raise(E_INVALIDARG);
    return get_ItemByIndex(index.Get().lVal, property);
  }
  ComPtr<IDispatch> element;
  hr = items_->get_Item(plain.Get().bstrVal, &element);
  if (FAILED(hr)) return Error().Raise(hr);
  return HandOut(element.Get(), property);
}

HRESULT CKSSafePropertyCollection::get_ItemByIndex(LONG index, DKSSafeProperty** property) {
  if (!property) return Error().Raise(E_INVALIDARG);
  *property = nullptr;
  if (!filled_ || !items_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IDispatch> element;
  HRESULT hr = items_->get_ItemByIndex(index, &element);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSCollection*>(items_.Get()));
  return HandOut(element.Get(), property);
}

HRESULT CKSSafePropertyCollection::get__NewEnum(IUnknown** enumerator) {
  return Error().TakeOverFailure(plain_->get__NewEnum(enumerator), plain_.Get());
}
