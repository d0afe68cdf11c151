#include "CKSWrapperCore.h"

#include "KsModelIds.h"
#include "KsPropertyNames.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

namespace {

constexpr OLECHAR kLockIdPath[] = u"KSDocumentPropertySet._DOCLOCKID";

HRESULT RaiseOn(CKSError* error, HRESULT hr) { return error ? error->Raise(hr) : hr; }
HRESULT TakeOverOn(CKSError* error, HRESULT hr, IUnknown* callee) {
  return error ? error->TakeOver(hr, callee) : hr;
}

}  // namespace

CKSWrapperCore::CKSWrapperCore(IUnknown* module, UINT propertySetId, KsTextOfId texts)
    : CKSObjectCounter(module), propertySetId_(propertySetId), texts_(texts) {}

CKSWrapperCore::~CKSWrapperCore() { ReleaseBinding(); }

void CKSWrapperCore::ReleaseBinding() {
  sectionOwned_ = nullptr;
  objectOwned_ = nullptr;
  section_ = nullptr;
  object_ = nullptr;
}

void CKSWrapperCore::BindSection(ComPtr<IKSInternalSection> section, bool owned) {
  section_ = section.Get();
  sectionOwned_ = owned ? std::move(section) : nullptr;
}

void CKSWrapperCore::BindObject(ComPtr<IInternalKSObject2> object, bool owned) {
  object_ = object.Get();
  objectOwned_ = owned ? std::move(object) : nullptr;
}

void* CKSWrapperCore::GetInterface(REFIID iid) {
  if (iid == IID_IPersistKSObject) return static_cast<IPersistKSObject*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

// ---- Strong connections: one on the section for each on the wrapper

void CKSWrapperCore::OnAddConnection(LONG) {
  if (!section_) return;
  if (!connection_) section_->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection_));
  if (connection_) connection_->AddConnection(EXTCONN_STRONG, 0);
}

void CKSWrapperCore::OnReleaseConnection(LONG) {
  if (connection_) connection_->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
}

// ---- Binding

HRESULT CKSWrapperCore::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  return Error().Raise(object_ ? E_NOTIMPL : E_FAIL);
}

HRESULT CKSWrapperCore::GetPersistentObject(IUnknown** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  if (!object_) return Error().Raise(E_FAIL);
  return object_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT CKSWrapperCore::InitPersist(IUnknown* section, IUnknown* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = Error().Ask(object, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> ownSection;
  if (!section) {
    hr = internal->GetSectionInterface(IID_IKSSection, &ownSection);
    if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
    if (!ownSection) return Error().Raise(E_UNEXPECTED);
    section = ownSection.Get();
  }
  ComPtr<IKSInternalSection> newSection;
  hr = Error().Ask(section, IID_IKSInternalSection, newSection.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  AttachSectionCounter(section);
  GUID id{};
  hr = internal->GetID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
  ReleaseBinding();
  BindSection(std::move(newSection), true);
  BindObject(std::move(internal), true);
  objectId_ = id;
  return S_OK;
}

HRESULT CKSWrapperCore::SetSection(IUnknown* object, LONG owning) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSInternalSection> section;
  HRESULT hr = Error().Ask(object, IID_IKSInternalSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BindSection(std::move(section), owning != 0);
  return S_OK;
}

HRESULT CKSWrapperCore::CheckBound() { return (object_ && section_) ? S_OK : Error().Raise(E_UNEXPECTED); }

// ---- Properties by string id

HRESULT CKSWrapperCore::PropertyPath(UINT nameId, bool inSet, BSTR* path, LONG* elementType, BOOL* local) {
  return KsPropertyPathOfIds(Error(), texts_, inSet ? propertySetId_ : 0, nameId, path, elementType, local);
}

HRESULT CKSWrapperCore::GetPropertyCollection(IDispatch** collection) {
  *collection = nullptr;
  if (!object_) return Error().Raise(E_UNEXPECTED);
  // The table's text is shared and never freed; the callee only reads an [in] BSTR.
  BSTR setName = texts_(propertySetId_);
  if (!setName) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = object_->FindPropertyCollection(setName, collection);
  if (FAILED(hr)) Error().PropagateErrorNoLogFor(KSOM_E_OBJECTNOTFOUND, hr, object_);
  return hr;
}

// The value object of path in collection (a DKSPropertyCollection), counted; failures taken over.
HRESULT CKSWrapperCore::CollectionProperty(IDispatch* collection, BSTR path, DKSProperty** property) {
  ComPtr<DKSPropertyCollection> values;
  HRESULT hr = Error().Ask(collection, IID_DKSPropertyCollection, values.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VARIANT key;
  key.vt = VT_BSTR;
  key.bstrVal = path;  // borrowed: get_Item only reads its [in] key
  hr = values->get_Item(key, property);
  return FAILED(hr) ? Error().TakeOver(hr, values.Get()) : hr;
}

HRESULT CKSWrapperCore::GetProperty(UINT nameId, VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> collection;
  hr = GetPropertyCollection(&collection);
  BStr path;
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    // No collection of the wrapper's set: the value is read from the object by its path.
    Error().ClearErrorInfo();
    BOOL local = FALSE;
    hr = PropertyPath(nameId, true, &path, nullptr, &local);
    if (FAILED(hr)) return hr;
    hr = object_->GetAttributeEx(local, path.Get(), value);
    return FAILED(hr) ? Error().TakeOver(hr, object_) : hr;
  }
  if (FAILED(hr)) return hr;
  hr = PropertyPath(nameId, false, &path, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<DKSProperty> property;
  hr = CollectionProperty(collection.Get(), path.Get(), &property);
  if (FAILED(hr)) return hr;
  hr = property->get_Value(value);
  return FAILED(hr) ? Error().TakeOver(hr, property.Get()) : hr;
}

HRESULT CKSWrapperCore::PutProperty(UINT nameId, const VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  BStr path;
  LONG elementType = 0;
  BOOL local = FALSE;
  hr = PropertyPath(nameId, true, &path, &elementType, &local);
  if (FAILED(hr)) return hr;
  if (elementType == 1 && alternateWriteMode_) elementType = 2;
  hr = object_->SetAttribute(local, elementType, path.Get(), *value);
  if (FAILED(hr)) return Error().TakeOver(hr, object_);
  ComPtr<IDispatch> collection;
  hr = GetPropertyCollection(&collection);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  BStr plainPath;
  hr = PropertyPath(nameId, false, &plainPath, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<DKSProperty> property;
  hr = CollectionProperty(collection.Get(), plainPath.Get(), &property);
  if (FAILED(hr)) return hr;
  hr = property->put_Value(*value);
  return FAILED(hr) ? Error().TakeOver(hr, property.Get()) : hr;
}

HRESULT CKSWrapperCore::GetTyped(UINT nameId, VARTYPE vt, VARIANT* value) {
  VariantInit(value);
  VariantValue read;
  HRESULT hr = GetProperty(nameId, &read);
  if (FAILED(hr)) return hr;
  if (read.Type() != vt && read.Type() != VT_NULL) return Error().Raise(E_UNEXPECTED);
  read.Detach(value);
  return S_OK;
}

HRESULT CKSWrapperCore::GetPropertyBool(UINT nameId, VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_BOOL, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_BOOL ? v.boolVal : VARIANT_FALSE;
  return hr;
}

HRESULT CKSWrapperCore::GetPropertyLong(UINT nameId, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_I4, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_I4 ? v.lVal : 0;
  return hr;
}

HRESULT CKSWrapperCore::GetPropertyDate(UINT nameId, DATE* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_DATE, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_DATE ? v.date : 0;
  return hr;
}

HRESULT CKSWrapperCore::GetPropertyString(UINT nameId, BSTR* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = nullptr;
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_BSTR, &v);
  if (FAILED(hr)) return hr;
  if (v.vt == VT_BSTR) {
    *value = v.bstrVal;  // handed over
    return S_OK;
  }
  *value = SysAllocString(u"");
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSWrapperCore::PutPropertyBool(UINT nameId, VARIANT_BOOL value) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = value;
  return PutProperty(nameId, &v);
}

HRESULT CKSWrapperCore::PutPropertyLong(UINT nameId, LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return PutProperty(nameId, &v);
}

HRESULT CKSWrapperCore::PutPropertyDate(UINT nameId, DATE value) {
  VARIANT v;
  v.vt = VT_DATE;
  v.date = value;
  return PutProperty(nameId, &v);
}

HRESULT CKSWrapperCore::PutPropertyString(UINT nameId, const OLECHAR* value) {
  VariantValue v(value ? value : u"");
  if (v.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  return PutProperty(nameId, &v.Get());
}

// ---- The document lock

HRESULT CKSWrapperCore::LockOwnerText(BSTR* text) {
  *text = nullptr;
  if (!section_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSSection2> identification;
  HRESULT hr = section_->QueryInterface(IID_IKSSection2, reinterpret_cast<void**>(&identification));
  if (SUCCEEDED(hr)) hr = identification->get_SessionIdentification(text);
  return FAILED(hr) ? Error().TakeOver(hr, section_) : hr;
}

HRESULT CKSWrapperCore::ReadLockId(IInternalKSObject2* object, VariantValue& lockId) {
  BStr path(kLockIdPath);
  if (!path.Get()) return Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = object->GetAttributeEx(0, path.Get(), lockId.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  if (lockId.Type() == VT_NULL) return S_OK;
  if (lockId.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  return S_OK;
}

HRESULT CKSWrapperCore::CheckDocumentLock(IUnknown* object, HRESULT lockedHr, LONG* locked) {
  if (locked) *locked = 0;
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSInternalInfo> info;
  HRESULT hr = Error().Ask(object, IID_IKSInternalInfo, info.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // A flag word that cannot be read exempts nothing: its failure is the answer.
  LONG flags = 0;
  hr = info->GetInternalFlags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, info.Get());
  if (flags & kKsSkipDocumentLockCheck) return S_OK;
  ComPtr<IInternalKSObject2> internal;
  hr = Error().Ask(object, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VariantValue lockId;
  hr = ReadLockId(internal.Get(), lockId);
  if (FAILED(hr)) return hr;
  const OLECHAR* lock = lockId.Type() == VT_BSTR ? lockId.Get().bstrVal : nullptr;
  if (!lock || !*lock) return S_OK;
  BStr own;
  hr = LockOwnerText(&own);
  if (FAILED(hr)) {
    if (Form() == KsBaseForm::ObjectLayer) return hr;
    Error().ClearErrorInfo();  // the vault server's form: a section without a lock ID
  }
  if (own.Get() && *own.Get() && CvIEquals(own.Get(), lock)) return S_OK;
  if (locked) {
    *locked = 1;
    return S_OK;
  }
  BStr name;
  internal->GetDisplayName(&name);
  return Error().Raise(lockedHr, 0, name.Get() ? name.Get() : u"");
}

// ---- Privileges of the section's current context

HRESULT CKSWrapperCore::PrivilegeObjectOfContext(IUnknown* object, IUnknown** target) {
  *target = nullptr;
  if (!section_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSContext> current;
  HRESULT hr = section_->get_Context(&current);
  if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section_);
  VARIANT_BOOL user = VARIANT_FALSE;
  hr = current->get_IsUserMode(&user);
  if (SUCCEEDED(hr) && user != VARIANT_FALSE) {
    ComPtr<IKSContext> parent;
    hr = current->get_ParentContext(&parent);
    if (SUCCEEDED(hr) && !parent) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) current = parent;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
  ComPtr<IKSContext> above;
  hr = current->get_ParentContext(&above);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();  // the root context: its privileges lie on the object itself
    return ComPtr<IUnknown>(object).CopyTo(target);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
  return KsGetPersistentObjectOf(Error(), current.Get(), target);
}

// ---- Persistent objects of wrappers

HRESULT KsGetPersistentObjectOf(CKSError* error, IUnknown* wrapper, IUnknown** object) {
  if (!object) return RaiseOn(error, E_POINTER);
  *object = nullptr;
  if (!wrapper) return RaiseOn(error, E_INVALIDARG);
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist));
  if (FAILED(hr)) return TakeOverOn(error, hr, wrapper);
  hr = persist->GetPersistentObject(object);
  if (FAILED(hr)) return TakeOverOn(error, hr, persist.Get());
  return *object ? S_OK : RaiseOn(error, E_UNEXPECTED);
}

HRESULT KsIsRelatedTo(CKSError* error, KsBaseForm form, IUnknown* cls, IUnknown* def, BOOL* related) {
  if (!related) return RaiseOn(error, E_POINTER);
  *related = FALSE;
  if (!cls || !def) return RaiseOn(error, form == KsBaseForm::ObjectLayer ? E_INVALIDARG : E_POINTER);
  ComPtr<DKSPropertyDef> definition;
  HRESULT hr = def->QueryInterface(IID_DKSPropertyDef, reinterpret_cast<void**>(&definition));
  if (FAILED(hr)) return TakeOverOn(error, hr, def);
  ComPtr<IKSPropertySet> set;
  hr = definition->get_PropertySet(&set);
  if (FAILED(hr)) return TakeOverOn(error, hr, definition.Get());
  ComPtr<IUnknown> classObject;
  ComPtr<IUnknown> setObject;
  hr = KsGetPersistentObjectOf(error, cls, &classObject);
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(error, set.Get(), &setObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> owner;
  hr = classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&owner));
  if (FAILED(hr)) return TakeOverOn(error, hr, classObject.Get());
  ComPtr<IKSObject> member;
  hr = setObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&member));
  if (FAILED(hr)) return TakeOverOn(error, hr, setObject.Get());
  LONG isChild = 0;
  hr = owner->HasChild(member.Get(), kKsClassPropertySetLink, &isChild);
  if (FAILED(hr)) return TakeOverOn(error, hr, owner.Get());
  *related = isChild != 0;
  return S_OK;
}
