#include "CKSPropertyCollection.h"

#include "CKSCollection.h"
#include "CKSProperty.h"
#include "CKSPropertyEvents.h"
#include "CKSSafePropertyCollection.h"
#include "CLibrary.h"
#include "KsErrorTable.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>

#include <new>

namespace {

constexpr LONG kReadOnlyObject = 0x01;

// The element as the interface iid (counted for the caller); the element's failure taken over.
template <class T>
HRESULT ElementAs(CKSError& error, IDispatch* element, REFIID iid, T** out) {
  if (!element) return error.Raise(E_UNEXPECTED);
  return error.Ask(element, iid, out);
}

}  // namespace

CKSPropertyCollection::CKSPropertyCollection(CLibrary* library, IKSPropertySet* propertySet,
                                             IInternalKSObject2* owner)
    : CKSEDMBase(0, library), library_(library), propertySet_(propertySet), owner_(owner) {
  Error().SetInterfaceId(IID_DKSPropertyCollection);
}

CKSPropertyCollection::~CKSPropertyCollection() {
  owner_ = nullptr;
  // The values a client still holds stop announcing to the connection point that goes now.
  for (const ComPtr<CKSProperty>& value : made_) value->DetachEventTarget();
  made_.clear();
  events_ = nullptr;
  items_ = nullptr;
  propertySet_ = nullptr;
}

void CKSPropertyCollection::OnRelease(LONG count) {
  if (count != 0 || endingNotice_ || !owner_) return;
  endingNotice_ = true;
  AddRef();  // the notice's own reference: the owner may look at the collection
  if (!keepQuiet_) TellOwnerOfEnd();
  owner_ = nullptr;
  Release();
  endingNotice_ = false;
}

int CKSPropertyCollection::MayDelete() { return !endingNotice_ && RefCount() == 0; }

HRESULT CKSPropertyCollection::TellOwnerOfEnd() {
  ComPtr<IKSOnRelease> onRelease;
  HRESULT hr = owner_->QueryInterface(IID_IKSOnRelease, reinterpret_cast<void**>(&onRelease));
  if (SUCCEEDED(hr)) hr = onRelease->OnRelease(IID_DKSPropertyCollection, 0, static_cast<DKSPropertyCollection*>(this));
  return hr;
}

void* CKSPropertyCollection::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IEnumConnectionPoints) return static_cast<IEnumConnectionPoints*>(this);
  if (propertySet_) {
    if (iid == IID_DKSPropertyCollection) return static_cast<DKSPropertyCollection*>(this);
    if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSPropertyCollection::CreateInstance(CKSError& error, CLibrary* library, BSTR name,
                                              IKSPropertySet* propertySet, IUnknown* owner,
                                              DKSPropertyCollection** out, ITypeLib* typeLibrary) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  if (!propertySet || !owner) return error.Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = error.Ask(owner, IID_IInternalKSObject2, &internal);
  if (FAILED(hr)) return hr;
  ComPtr<CKSPropertyCollection> collection;
  collection.Attach(new (std::nothrow) CKSPropertyCollection(library, propertySet, internal.Get()));
  if (!collection) return error.Raise(E_OUTOFMEMORY);
  hr = collection->Fill(name, typeLibrary);
  if (FAILED(hr)) {
    error.AssignFrom(collection->Error());
    return hr;
  }
  *out = static_cast<DKSPropertyCollection*>(collection.Detach());  // the caller's reference
  return S_OK;
}

HRESULT CKSPropertyCollection::CheckFilled() { return filled_ && items_ ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSPropertyCollection::AddToCollection(BSTR name, CKSProperty* value) {
  if (!items_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = items_->Add(name, static_cast<DKSProperty*>(value));
  return Error().TakeOverFailure(hr, static_cast<IKSCollection*>(items_.Get()));
}

// ---- DKSPropertyCollection

HRESULT CKSPropertyCollection::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = name_.Copy();
  return *name || !name_.Get() ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSPropertyCollection::get_Count(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  HRESULT hr = CheckFilled();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(items_->get_Count(count), static_cast<IKSCollection*>(items_.Get()));
  return hr;
}

HRESULT CKSPropertyCollection::get_Item(VARIANT key, DKSProperty** property) {
  if (!property) return Error().Raise(E_INVALIDARG);
  *property = nullptr;
  HRESULT hr = CheckFilled();
  if (FAILED(hr)) return hr;
  VariantValue plain;
  hr = VariantCopyInd(plain.Ptr(), &key);
  if (FAILED(hr)) return Error().Raise(hr);
  if (plain.Type() != VT_BSTR) {
    VariantValue index;
    hr = VariantChangeType(index.Ptr(), plain.Ptr(), 0, VT_I4);
    if (FAILED(hr)) return Error().Raise(E_INVALIDARG);
    return get_ItemByIndex(index.Get().lVal, property);
  }
  ComPtr<IDispatch> element;
  hr = items_->get_Item(plain.Get().bstrVal, &element);
  if (FAILED(hr)) return Error().Raise(hr);
  return ElementAs(Error(), element.Get(), IID_DKSProperty, property);
}

HRESULT CKSPropertyCollection::get_ItemByIndex(LONG index, DKSProperty** property) {
  if (!property) return Error().Raise(E_INVALIDARG);
  *property = nullptr;
  HRESULT hr = CheckFilled();
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> element;
  hr = items_->get_ItemByIndex(index, &element);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSCollection*>(items_.Get()));
  return ElementAs(Error(), element.Get(), IID_DKSProperty, property);
}

HRESULT CKSPropertyCollection::Add(BSTR name, LONG effectivityTypes, DKSProperty** property) {
  if (!name || !property) return Error().Raise(E_INVALIDARG);
  *property = nullptr;
  if (!owner_ || !propertySet_ || !items_) return Error().Raise(E_UNEXPECTED);
  LONG flags = 0;
  HRESULT hr = owner_->GetStateFlags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, owner_.Get());
  if (flags & kReadOnlyObject) {
    BStr display;
    hr = owner_->GetDisplayName(&display);
    if (FAILED(hr)) return Error().TakeOver(hr, owner_.Get());
    return Error().Raise(KSOM_E_OBJECTISREADONLY, 0, display.Get() ? display.Get() : u"");
  }
  ComPtr<DKSPropertyDef2> definition;
  hr = propertySet_->CreatePropertyDef(name, effectivityTypes, &definition);
  if (FAILED(hr)) return Error().TakeOver(hr, propertySet_.Get());
  return AddProperty(name, definition.Get(), property);
}

HRESULT CKSPropertyCollection::AddExisting(DKSProperty* property) {
  if (!property) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckFilled();
  if (FAILED(hr)) return hr;
  BStr name;
  hr = property->get_InternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, property);
  hr = items_->Add(name.Get(), property);
  return Error().TakeOverFailure(hr, static_cast<IKSCollection*>(items_.Get()));
}

HRESULT CKSPropertyCollection::Remove(IDispatch* item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  if (!propertySet_ || !items_) return Error().Raise(E_UNEXPECTED);
  ComPtr<DKSPropertyDef> definition;
  HRESULT hr = Error().Ask(item, IID_DKSPropertyDef, &definition);
  if (FAILED(hr)) return hr;
  BStr name;
  hr = definition->get_InternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, definition.Get());
  ComPtr<IDispatch> view;
  hr = propertySet_->get_PropertyDefs(&view);
  if (FAILED(hr)) return Error().TakeOver(hr, propertySet_.Get());
  ComPtr<IKSTableViewCollection> definitions;
  hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, &definitions);
  if (FAILED(hr)) return hr;
  VariantValue key(name.Get() ? name.Get() : u"");
  hr = definitions->Remove(key.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, definitions.Get());
  hr = items_->Remove(name.Get());
  return Error().TakeOverFailure(hr, static_cast<IKSCollection*>(items_.Get()));
}

HRESULT CKSPropertyCollection::get_SafeCollection(DKSSafePropertyCollection** safe) {
  if (!safe) return Error().Raise(E_INVALIDARG);
  *safe = nullptr;
  return CKSSafePropertyCollection::CreateInstance(Error(), library_.Get(), static_cast<DKSPropertyCollection*>(this),
                                                   safe, typeLibrary_.Get());
}

HRESULT CKSPropertyCollection::get_PropertySet(IKSPropertySet** set) {
  if (!set) return Error().Raise(E_INVALIDARG);
  *set = ComPtr<IKSPropertySet>(propertySet_).Detach();  // the caller's reference
  return *set ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSPropertyCollection::get__NewEnum(IUnknown** enumerator) {
  if (!enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = nullptr;
  HRESULT hr = CheckFilled();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(items_->get_NewEnum(enumerator), static_cast<IKSCollection*>(items_.Get()));
  return hr;
}

// ---- IConnectionPointContainer and its enumeration of the one point

HRESULT CKSPropertyCollection::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (!points) return Error().Raise(E_INVALIDARG);
  *points = static_cast<IEnumConnectionPoints*>(this);
  AddRef();  // the caller's reference
  return S_OK;
}

HRESULT CKSPropertyCollection::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!events_) return Error().Raise(E_UNEXPECTED);
  if (!point) return Error().Raise(E_INVALIDARG);
  *point = nullptr;
  if (iid != IID_IKSPropertyEvents) return Error().Raise(CONNECT_E_NOCONNECTION);
  *point = static_cast<IConnectionPoint*>(events_.Get());
  (*point)->AddRef();  // the caller's reference (also one on this collection)
  return S_OK;
}

HRESULT CKSPropertyCollection::Next(ULONG count, IConnectionPoint** points, ULONG* fetched) {
  if (!points || !fetched) return Error().Raise(E_INVALIDARG);
  *fetched = 0;
  if (events_ && pointPosition_ == 0 && count != 0) {
    points[0] = static_cast<IConnectionPoint*>(events_.Get());
    points[0]->AddRef();  // the caller's reference
    *fetched = 1;
    pointPosition_ = 1;
  }
  return *fetched < count ? S_FALSE : S_OK;
}

HRESULT CKSPropertyCollection::Skip(ULONG count) {
  ULONG position = pointPosition_ + count;
  if (position < 2 && position >= pointPosition_) {
    pointPosition_ = position;
    return S_OK;
  }
  pointPosition_ = 1;
  return S_FALSE;
}

HRESULT CKSPropertyCollection::Reset() {
  pointPosition_ = 0;
  return S_OK;
}

HRESULT CKSPropertyCollection::Clone(IEnumConnectionPoints** clone) {
  if (clone) *clone = nullptr;
  return E_NOTIMPL;
}
