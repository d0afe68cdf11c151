// The companions an object remembers without a counted reference: its active object (the automation face of the
// logic extensions its class names) and one property collection per property set. Each tells the object through
// IKSOnRelease when it goes, and the object forgets it then; so a caller that still holds one gets the same one
// again, and the object never keeps a companion alive (nor a companion the object).
#include "CKSActiveObject.h"
#include "CKSCollection.h"
#include "CKSObject.h"

#include <vector>
#include "CKSPropertyCollection.h"
#include "KsErrorTable.h"
#include "KsModelIds.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomObjectFaces.h>

namespace {

bool SameSetName(BSTR a, BSTR b) { return _wcsicmp(a ? a : u"", b ? b : u"") == 0; }

}  // namespace

// ---- Active object

HRESULT CKSObject::GetActiveObject(IDispatch** activeObject) {
  if (!activeObject) return Error().Raise(E_INVALIDARG);
  *activeObject = nullptr;
  if (activeObject_) return activeObject_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(activeObject));
  ComPtr<IDispatch> made;
  HRESULT hr = CreateActiveObject(&made);
  if (FAILED(hr)) {
    Error().Raise(KSOM_E_CANNOTGETACTIVEOBJECT, 1);
    return KSOM_E_CANNOTGETACTIVEOBJECT;
  }
  activeObject_ = made.Get();  // not counted: the active object tells when it goes
  *activeObject = made.Detach();
  return S_OK;
}

HRESULT CKSObject::CreateActiveObject(IDispatch** activeObject) {
  *activeObject = nullptr;
  IUnknown* self = static_cast<IInternalKSObject2*>(this);
  ComPtr<CKSActiveObject> made;
  HRESULT hr = CKSActiveObject::CreateInstance(self, self, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  CKSCollection* extensions = made->Extensions();
  if (!extensions) return Error().Raise(E_OUTOFMEMORY);
  ComPtr<IKSCollection> collection;
  hr = Error().Ask(static_cast<IKSCollection*>(extensions), IID_IKSCollection, &collection);
  if (FAILED(hr)) return hr;
  ComPtr<IKSClass> cls;
  // Only an object whose class opens has behaviours; any other answer leaves the collection empty.
  if (GetClass(&cls) == S_OK) {
    hr = AttachBehaviours(cls.Get(), collection.Get());
    if (FAILED(hr)) return hr;
  } else {
    Error().ClearErrorInfo();
  }
  return Error().Ask(static_cast<DKSActiveObject*>(made.Get()), IID_IDispatch, activeObject);
}

// The class's behaviours are the logic extensions linked below the class object.
HRESULT CKSObject::AttachBehaviours(IKSClass* cls, IKSCollection* collection) {
  if (!cls || !collection) return Error().Raise(E_INVALIDARG);
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = Error().Ask(cls, IID_IPersistKSObject, &persist);
  ComPtr<IUnknown> persistent;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(persist->GetPersistentObject(&persistent), persist.Get());
  ComPtr<IKSObject> classObject;
  if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, &classObject);
  ComPtr<IEnumKSLINK> behaviours;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(classObject->EnumChildren(kKsClassLogicExtensionLink, &behaviours), classObject.Get());
  }
  if (FAILED(hr)) return hr;
  std::vector<GUID> extensions;
  KSLINK link{};
  ULONG fetched = 0;
  while (behaviours && (hr = behaviours->Next(1, &link, &fetched)) == S_OK && fetched == 1) {
    extensions.push_back(link.childId);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, behaviours.Get());
  return AttachExtensions(extensions, collection);
}

// ---- Property collections

HRESULT CKSObject::GetPropertyCollection(IKSPropertySet* propertySet, IDispatch** collection) {
  if (!collection) return Error().Raise(E_POINTER);
  *collection = nullptr;
  if (!propertySet) return Error().Raise(E_INVALIDARG);
  BStr name;
  HRESULT hr = propertySet->get_InternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, propertySet);
  hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  for (const RememberedCollection& entry : propertyCollections_) {
    if (SameSetName(entry.name.Get(), name.Get())) return Error().Ask(entry.collection, IID_IDispatch, collection);
  }
  ComPtr<DKSPropertyCollection> made;
  hr = CKSPropertyCollection::CreateInstance(Error(), Library(), name.Get(), propertySet,
                                             static_cast<IInternalKSObject2*>(this), &made);
  if (FAILED(hr)) return hr;
  // Remembered before it is handed out, so that its notice finds the entry however the caller lets it go.
  propertyCollections_.push_back(RememberedCollection{std::move(name), made.Get()});
  *collection = made.Detach();
  return S_OK;
}

HRESULT CKSObject::GetPropertyCollection(IDispatch* propertySet, IDispatch** collection) {
  if (!collection) return Error().Raise(E_POINTER);
  *collection = nullptr;
  if (!propertySet) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSPropertySet> set;
  HRESULT hr = Error().Ask(propertySet, IID_IKSPropertySet, &set);
  if (FAILED(hr)) return hr;
  return GetPropertyCollection(set.Get(), collection);
}

HRESULT CKSObject::FindPropertyCollection(BSTR setName, IDispatch** collection) {
  if (!setName || !collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  for (const RememberedCollection& entry : propertyCollections_) {
    if (SameSetName(entry.name.Get(), setName)) return Error().Ask(entry.collection, IID_IDispatch, collection);
  }
  // "None handed out" is an answer the callers expect, not a failure to report.
  return KSOM_E_OBJECTNOTFOUND;
}

// ---- IKSOnRelease

HRESULT CKSObject::OnRelease(REFIID iid, LONG /*reserved*/, IUnknown* object) {
  if (iid == IID_DKSActiveObject) {
    activeObject_ = nullptr;
    return S_OK;
  }
  if (iid == IID_DKSPropertyCollection) return ForgetPropertyCollection(object);
  return S_OK;
}

HRESULT CKSObject::ForgetPropertyCollection(IUnknown* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<DKSPropertyCollection> collection;
  HRESULT hr = Error().Ask(object, IID_DKSPropertyCollection, &collection);
  if (FAILED(hr)) return hr;
  BStr name;
  hr = collection->get_Name(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, collection.Get());
  for (auto entry = propertyCollections_.begin(); entry != propertyCollections_.end(); ++entry) {
    if (SameSetName(entry->name.Get(), name.Get())) {
      propertyCollections_.erase(entry);
      break;
    }
  }
  return S_OK;
}
