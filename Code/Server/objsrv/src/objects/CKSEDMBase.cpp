#include "CKSEDMBase.h"

#include "CLibrary.h"
#include "KsErrorTable.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"
#include "KsQuerySteps.h"
#include "KsStringCache.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomErrors.h>

namespace {

constexpr LONG kExemptFlag = 0x40000;

IUnknown* UnknownOf(CLibrary* library) { return library ? static_cast<IDispatch*>(library) : nullptr; }

}  // namespace

CKSEDMBase::CKSEDMBase(UINT propertySetId, CLibrary* library)
    : CKSObjectCounter(UnknownOf(library)), library_(library), propertySetId_(propertySetId) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IPersistKSObject);
}

CKSEDMBase::~CKSEDMBase() = default;

void CKSEDMBase::ReleaseBinding() {
  sectionOwned_ = nullptr;
  objectOwned_ = nullptr;
  section_ = nullptr;
  object_ = nullptr;
}

void CKSEDMBase::BindSection(ComPtr<IKSInternalSection> section, bool owned) {
  section_ = section.Get();
  sectionOwned_ = owned ? std::move(section) : nullptr;
}

void CKSEDMBase::BindObject(ComPtr<IInternalKSObject2> object, bool owned) {
  object_ = object.Get();
  objectOwned_ = owned ? std::move(object) : nullptr;
}

void* CKSEDMBase::GetInterface(REFIID iid) {
  if (iid == IID_IPersistKSObject) return static_cast<IPersistKSObject*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSEDMBase::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  return Error().Raise(object_ ? E_NOTIMPL : E_FAIL);
}

HRESULT CKSEDMBase::InitPersist(IUnknown* section, IUnknown* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  ComPtr<IKSSection> ownSection;
  if (!section) {
    hr = internal->GetSectionInterface(IID_IKSSection, &ownSection);
    if (FAILED(hr) || !ownSection) return Error().TakeOver(FAILED(hr) ? hr : E_UNEXPECTED, object);
    section = ownSection.Get();
  }
  ComPtr<IKSInternalSection> newSection;
  hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&newSection));
  GUID id{};
  if (SUCCEEDED(hr)) {
    AttachSectionCounter(section);
    hr = internal->GetID(&id);
    if (FAILED(hr)) Error().TakeOver(hr, object);
  } else {
    Error().TakeOver(hr, section);
  }
  if (FAILED(hr)) return hr;
  ReleaseBinding();
  BindSection(std::move(newSection), true);
  BindObject(std::move(internal), true);
  objectId_ = id;
  return S_OK;
}

HRESULT CKSEDMBase::AttachPersist(IUnknown* section, IUnknown* object) {
  if (!section || !object) return Error().Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  GUID id{};
  hr = internal->GetID(&id);
  ComPtr<IKSInternalSection> newSection;
  if (SUCCEEDED(hr)) hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&newSection));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  ReleaseBinding();
  // Borrowed: the caller keeps both alive for the wrapper's life.
  BindSection(std::move(newSection), false);
  BindObject(std::move(internal), false);
  skipOwnerCheck_ = 1;
  objectId_ = id;
  AttachSectionCounter(section);
  return S_OK;
}

HRESULT CKSEDMBase::SetSection(IUnknown* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSInternalSection> section;
  HRESULT hr = object->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&section));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  BindSection(std::move(section), true);
  return S_OK;
}

HRESULT CKSEDMBase::SetPersistentObject(IUnknown* object, LONG owned) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  BindObject(std::move(internal), owned != 0);
  return S_OK;
}

HRESULT CKSEDMBase::GetPersistentObject(IUnknown** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  if (!object_) return Error().Raise(E_FAIL);
  return ComPtr<IUnknown>(object_).CopyTo(object);
}

void CKSEDMBase::OnAddConnection(LONG) {
  if (!section_) return;
  if (!connection_) section_->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection_));
  if (connection_) connection_->AddConnection(EXTCONN_STRONG, 0);
}

void CKSEDMBase::OnReleaseConnection(LONG) {
  if (connection_) connection_->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
}

HRESULT CKSEDMBase::CheckBound() { return (object_ && section_) ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSEDMBase::GetPropertyCollection(IDispatch** collection) {
  *collection = nullptr;
  if (!object_) return Error().Raise(E_UNEXPECTED);
  // The cached text is shared and never freed; the callee only reads an [in] BSTR.
  BSTR setName = KsLoadStringCached(propertySetId_);
  if (!setName) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = object_->FindPropertyCollection(setName, collection);
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, object_);
    if (hr != KSOM_E_OBJECTNOTFOUND) Error().LogIfListed(hr);
  }
  return hr;
}

HRESULT CKSEDMBase::GetProperty(UINT nameId, VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> collection;
  hr = GetPropertyCollection(&collection);
  BStr path;
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    // No collection of the wrapper's set: read the attribute by its path on the object.
    Error().ClearErrorInfo();
    BOOL local = FALSE;
    hr = KsGetPropertyPathInSetEx(Error(), propertySetId_, nameId, &path, nullptr, &local);
    if (FAILED(hr)) return hr;
    hr = object_->GetAttributeEx(local, path.Get(), value);
    return FAILED(hr) ? Error().TakeOver(hr, object_) : hr;
  }
  if (FAILED(hr)) return hr;
  hr = KsGetPropertyPath(Error(), nameId, &path);
  if (SUCCEEDED(hr)) {
    ComPtr<DKSProperty> property;
    hr = CollectionProperty(collection.Get(), path.Get(), &property);
    if (SUCCEEDED(hr)) {
      hr = property->get_Value(value);
      if (FAILED(hr)) Error().TakeOver(hr, property.Get());
    }
  }
  return hr;
}

// The value object of path in collection (a DKSPropertyCollection), counted; failures taken over.
HRESULT CKSEDMBase::CollectionProperty(IDispatch* collection, BSTR path, DKSProperty** property) {
  ComPtr<DKSPropertyCollection> values;
  HRESULT hr = collection->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(&values));
  if (FAILED(hr)) return Error().TakeOver(hr, collection);
  VARIANT key;
  key.vt = VT_BSTR;
  key.bstrVal = path;  // borrowed: get_Item only reads its [in] key
  hr = values->get_Item(key, property);
  return FAILED(hr) ? Error().TakeOver(hr, values.Get()) : hr;
}

HRESULT CKSEDMBase::PutProperty(UINT nameId, const VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBound();
  if (FAILED(hr)) return hr;
  BStr path;
  LONG elementType = 0;
  BOOL local = FALSE;
  hr = KsGetPropertyPathInSetEx(Error(), propertySetId_, nameId, &path, &elementType, &local);
  if (FAILED(hr)) return hr;
  if (elementType == 1 && writeTypeUpgrade_) elementType = 2;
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
  hr = KsGetPropertyPath(Error(), nameId, &plainPath);
  if (SUCCEEDED(hr)) {
    ComPtr<DKSProperty> property;
    hr = CollectionProperty(collection.Get(), plainPath.Get(), &property);
    if (SUCCEEDED(hr)) {
      hr = property->put_Value(*value);
      if (FAILED(hr)) Error().TakeOver(hr, property.Get());
    }
  }
  return hr;
}

// Reads nameId and checks the type: S_OK with the value (vt or VT_NULL); E_UNEXPECTED raised for any other
// type (the value cleared).
HRESULT CKSEDMBase::GetTyped(UINT nameId, VARTYPE vt, VARIANT* value) {
  VariantInit(value);
  VariantValue read;
  HRESULT hr = GetProperty(nameId, &read);
  if (FAILED(hr)) return hr;
  if (read.Type() != vt && read.Type() != VT_NULL) return Error().Raise(E_UNEXPECTED);
  read.Detach(value);
  return S_OK;
}

HRESULT CKSEDMBase::GetPropertyString(UINT nameId, BSTR* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = nullptr;
  VariantValue v;
  HRESULT hr = GetTyped(nameId, VT_BSTR, &v);
  if (FAILED(hr)) return hr;
  if (v.Type() == VT_BSTR) {
    VARIANT text;
    v.Detach(&text);
    *value = text.bstrVal;  // handed over
    return S_OK;
  }
  *value = SysAllocString(u"");
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSEDMBase::GetPropertyLong(UINT nameId, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_I4, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_I4 ? v.lVal : 0;
  return hr;
}

HRESULT CKSEDMBase::GetPropertyBool(UINT nameId, VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(nameId, VT_BOOL, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_BOOL ? v.boolVal : VARIANT_FALSE;
  return hr;
}

HRESULT CKSEDMBase::GetCreationDate(DATE* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(IDS_PN_CTX_CREATIONDATE, VT_DATE, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_DATE ? v.date : 0;
  return hr;
}

HRESULT CKSEDMBase::GetLength(SHORT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(IDS_PN_LENGTH, VT_I2, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_I2 ? v.iVal : 0;
  return hr;
}

HRESULT CKSEDMBase::PutPropertyString(UINT nameId, const OLECHAR* value) {
  VariantValue v(value);  // a null text is written as the empty one
  if (v.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  return PutProperty(nameId, &v.Get());
}

HRESULT CKSEDMBase::PutPropertyLong(UINT nameId, LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return PutProperty(nameId, &v);
}

HRESULT CKSEDMBase::PutPropertyBool(UINT nameId, VARIANT_BOOL value) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = value;
  return PutProperty(nameId, &v);
}

HRESULT CKSEDMBase::PutCreationDate(DATE value) {
  VARIANT v;
  v.vt = VT_DATE;
  v.date = value;
  return PutProperty(IDS_PN_CTX_CREATIONDATE, &v);
}

HRESULT CKSEDMBase::PutLength(SHORT value) {
  VARIANT v;
  v.vt = VT_I2;
  v.iVal = value;
  return PutProperty(IDS_PN_LENGTH, &v);
}

BOOL KsGetUnknownOfVariant(const VARIANT* value, IUnknown** out) {
  *out = nullptr;
  if (!value) return FALSE;
  IUnknown* unknown = nullptr;
  switch (value->vt) {
    case VT_DISPATCH: unknown = value->pdispVal; break;
    case VT_UNKNOWN: unknown = value->punkVal; break;
    case VT_DISPATCH | VT_BYREF: unknown = value->ppdispVal ? *value->ppdispVal : nullptr; break;
    case VT_UNKNOWN | VT_BYREF: unknown = value->ppunkVal ? *value->ppunkVal : nullptr; break;
    default: return FALSE;
  }
  *out = ComPtr<IUnknown>(unknown).Detach();  // a new reference for the caller
  return TRUE;
}

HRESULT KsGetPersistentObjectOf(CKSError& error, IUnknown* wrapper, IUnknown** object) {
  if (!object) return error.Raise(E_POINTER);
  *object = nullptr;
  if (!wrapper) return error.Raise(E_INVALIDARG);
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist));
  if (FAILED(hr)) return error.CopyErrorInfo(hr, wrapper), hr;
  hr = persist->GetPersistentObject(object);
  if (FAILED(hr)) error.CopyErrorInfo(hr, persist.Get());
  return hr;
}

HRESULT CKSEDMBase::GetPersistentObjectOfVariant(const VARIANT* value, IUnknown** object) {
  if (!object) return Error().Raise(E_POINTER);
  *object = nullptr;
  if (!value) return Error().Raise(E_INVALIDARG);
  VARTYPE base = value->vt & ~VT_BYREF;
  if (base == VT_BSTR) {
    if (!section_) return E_UNEXPECTED;
    const OLECHAR* text = (value->vt & VT_BYREF) ? (value->pbstrVal ? *value->pbstrVal : nullptr) : value->bstrVal;
    GUID id{};
    HRESULT hr = section_->IdFromString(text ? text : u"", &id);
    ComPtr<IKSObject> opened;
    if (SUCCEEDED(hr)) hr = section_->OpenObject(id, &opened);
    *object = opened.Detach();  // handed to the caller
    return FAILED(hr) ? Error().TakeOver(hr, section_) : hr;
  }
  ComPtr<IUnknown> wrapper;
  if ((base == VT_DISPATCH || base == VT_UNKNOWN) && KsGetUnknownOfVariant(value, &wrapper) && wrapper) {
    return KsGetPersistentObjectOf(Error(), wrapper.Get(), object);
  }
  return Error().Raise(E_INVALIDARG);
}

HRESULT CKSEDMBase::GetInternalObjectOfVariant(const VARIANT* value, IInternalKSObject2** object) {
  if (!object) return Error().Raise(E_POINTER);
  *object = nullptr;
  ComPtr<IUnknown> persistent;
  HRESULT hr = GetPersistentObjectOfVariant(value, &persistent);
  if (FAILED(hr)) return hr;
  hr = persistent->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(object));
  if (FAILED(hr)) Error().TakeOver(hr, persistent.Get());
  return hr;
}

HRESULT CKSEDMBase::CheckDocumentLock(IUnknown* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSInternalInfo> info;
  HRESULT hr = object->QueryInterface(IID_IKSInternalInfo, reinterpret_cast<void**>(&info));
  if (FAILED(hr)) return Error().PropagateError(S_OK, hr, object);
  LONG flags = 0;
  hr = info->GetInternalFlags(&flags);
  if (FAILED(hr)) return Error().PropagateError(S_OK, hr, object);
  if (flags & kExemptFlag) return S_OK;

  ComPtr<IInternalKSObject2> internal;
  hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return Error().PropagateError(S_OK, hr, object);
  VariantValue lockValue;
  VARIANT& lockId = *lockValue.Ptr();
  BStr path(u"KSDocumentPropertySet._DOCLOCKID");
  hr = path.Get() ? internal->GetAttributeEx(0, path.Get(), &lockId) : Error().Raise(E_OUTOFMEMORY);
  if (FAILED(hr)) {
    if (path.Get()) Error().PropagateError(S_OK, hr, internal.Get());
  } else if (lockId.vt == VT_NULL || (lockId.vt == VT_BSTR && SysStringLen(lockId.bstrVal) == 0)) {
    hr = S_OK;
  } else if (lockId.vt != VT_BSTR) {
    hr = Error().Raise(E_UNEXPECTED);
  } else if (!section_) {
    hr = Error().Raise(E_UNEXPECTED);  // a locked document needs the section to compare with
  } else {
    BStr own;
    hr = LockOwnerText(&own);
    if (FAILED(hr)) {
      Error().PropagateError(S_OK, hr, section_);
    } else if (own.Get() && *own.Get() && CvIEquals(own.Get(), lockId.bstrVal)) {
      hr = S_OK;
    } else {
      BStr name;
      internal->GetDisplayName(&name);
      hr = Error().Raise(KSOM_E_BFA_OBJECT_LOCKED, 0, name.Get() ? name.Get() : u"");
    }
  }
  return hr;
}

HRESULT CKSEDMBase::LockOwnerText(BSTR* text) {
  *text = nullptr;
  if (!section_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSSection2> identification;
  HRESULT hr = section_->QueryInterface(IID_IKSSection2, reinterpret_cast<void**>(&identification));
  if (SUCCEEDED(hr)) hr = identification->get_SessionIdentification(text);
  return FAILED(hr) ? Error().TakeOver(hr, section_) : hr;
}

HRESULT CKSEDMBase::QueryObjectsBelow(IUnknown* object, REFGUID firstKind, REFGUID secondKind,
                                      IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_POINTER);
  *query = nullptr;
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  ComPtr<IKSObjectQuery> start;
  hr = internal->GetParentsQuery(&start);
  if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
  ComPtr<IKSObjectQuery> folders;
  hr = KsQueryRelated(start.Get(), firstKind, KsRelation::Kind1, true, &folders);
  if (FAILED(hr)) return Error().TakeOver(hr, start.Get());
  hr = KsQueryRelated(folders.Get(), secondKind, KsRelation::Kind1, true, query);
  if (FAILED(hr)) Error().TakeOver(hr, folders.Get());
  return hr;
}

HRESULT CKSEDMBase::CheckFolderHasNoLockedDocuments(REFGUID folderKind, REFGUID documentKind, IUnknown* folder) {
  if (!folder) return Error().Raise(E_INVALIDARG);
  if (!section_) return Error().Raise(E_UNEXPECTED);
  BStr own;
  HRESULT hr = LockOwnerText(&own);
  if (FAILED(hr)) return hr;
  ComPtr<IKSInternalInfo> info;
  hr = folder->QueryInterface(IID_IKSInternalInfo, reinterpret_cast<void**>(&info));
  if (FAILED(hr)) return Error().TakeOver(hr, folder);
  LONG flags = 0;
  info->GetInternalFlags(&flags);
  if (flags & kExemptFlag) return S_OK;

  ComPtr<IKSObjectQuery> below;
  hr = QueryObjectsBelow(folder, folderKind, documentKind, &below);
  if (FAILED(hr)) return hr;
  // The documents whose lock ID is set, not empty and not this section's. The owning values below stay until
  // the selection returns; the arrays handed to it only borrow them.
  ULONG count = (own.Get() && *own.Get()) ? 3 : 2;
  BStr path(u"KSDocumentPropertySet._DOCLOCKID");
  VariantValue emptyLock(u"");
  VariantValue ownLock = count == 3 ? VariantValue(own.Get()) : VariantValue();
  bool allocated = path.Get() && emptyLock.Type() == VT_BSTR && (count == 2 || ownLock.Type() == VT_BSTR);
  BSTR paths[3] = {path.Get(), path.Get(), path.Get()};
  ULONG operators[3] = {10, 6, 6};
  VARIANT values[3] = {VARIANT{}, emptyLock.Get(), ownLock.Get()};
  values[0].vt = VT_NULL;
  ComPtr<IKSObjectQuery> locked;
  hr = allocated ? below->SelectByPaths(0, count, paths, operators, values, 1, 0, &locked)
                 : Error().Raise(E_OUTOFMEMORY);
  if (FAILED(hr) && allocated) Error().TakeOver(hr, below.Get());
  if (FAILED(hr)) return hr;
  LONG lockedCount = 0;
  hr = locked->get_Count(&lockedCount);
  if (FAILED(hr)) Error().TakeOver(hr, locked.Get());
  if (FAILED(hr) || lockedCount == 0) return hr;
  BStr name;
  ComPtr<IInternalKSObject2> internal;
  if (SUCCEEDED(folder->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)))) {
    internal->GetDisplayName(&name);
  }
  return Error().Raise(KSOM_E_BFA_CHILD_LOCKED, 0, name.Get() ? name.Get() : u"");
}

HRESULT CKSEDMBase::CheckDocumentMovePrivilege(IUnknown* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSRoleBasedSecuredObject3> privileges;
  HRESULT hr = object->QueryInterface(IID_IKSRoleBasedSecuredObject3, reinterpret_cast<void**>(&privileges));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  VARIANT_BOOL granted = VARIANT_FALSE;
  BStr name(u"_DOCUMENT_MOVE");
  hr = name.Get() ? privileges->HasPrivilegeByName(name, nullptr, 0, &granted) : Error().Raise(E_OUTOFMEMORY);
  if (FAILED(hr) && name.Get()) Error().TakeOver(hr, privileges.Get());
  if (SUCCEEDED(hr) && granted == VARIANT_FALSE) {
    hr = Error().Raise(E_ACCESSDENIED);
    Error().AppendDescription(name);
    Error().Publish();
  }
  return hr;
}

HRESULT CKSEDMBase::CheckDocumentTypeCreate(IUnknown* object, IUnknown* documentType, BOOL* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = FALSE;
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  VARIANT context;
  VariantInit(&context);
  context.vt = VT_UNKNOWN;
  context.punkVal = documentType;  // borrowed for the call: not cleared
  VARIANT_BOOL answer = VARIANT_FALSE;
  BStr name(u"_DOCUMENT_TYPE_CREATE");
  hr = name.Get() ? internal->CheckPrivilegeInContext(name, nullptr, nullptr, context, 0, &answer)
                  : Error().Raise(E_OUTOFMEMORY);
  if (FAILED(hr) && name.Get()) Error().TakeOver(hr, internal.Get());
  if (SUCCEEDED(hr)) *granted = answer != VARIANT_FALSE;
  return hr;
}

const IID kKsContextIid = {0x77CB6B11, 0xB4AD, 0x21D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

HRESULT CKSEDMBase::GetObjectContext(REFGUID id, IUnknown** context) {
  if (!section_) return Error().Raise(E_UNEXPECTED);
  if (!context) return Error().Raise(E_INVALIDARG);
  *context = nullptr;
  ComPtr<IKSObject> opened;
  HRESULT hr = section_->OpenObject(id, &opened);
  if (FAILED(hr)) return Error().TakeOver(hr, section_);
  // The opened object is held until its failure has been taken over: its error information is asked of it.
  ComPtr<IInternalKSObject2> internal;
  hr = opened->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return Error().TakeOver(hr, opened.Get());
  LONG state = 0;
  hr = internal->GetStateFlags(&state);
  if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
  if (state & 0x20) return Error().Raise(KSOM_E_OBJECTWASDELETED);
  ComPtr<IDispatch> typed;
  hr = internal->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, internal.Get());
  hr = typed->QueryInterface(kKsContextIid, reinterpret_cast<void**>(context));
  if (FAILED(hr)) Error().TakeOver(hr, typed.Get());
  return hr;
}

HRESULT CKSEDMBase::GetObjectContextByText(const OLECHAR* idText, IUnknown** context) {
  if (!section_) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  HRESULT hr = section_->IdFromString(idText ? idText : u"", &id);
  if (FAILED(hr)) return Error().TakeOver(hr, section_);
  return GetObjectContext(id, context);
}

namespace {


}  // namespace

HRESULT CKSEDMBase::MergeItemEntry(IUnknown* object, const OLECHAR* name, REFGUID linkKind, IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_POINTER);
  if (!object || !name) return Error().Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  ComPtr<IKSObject> child;
  BStr childName(name);
  hr = childName.Get() ? internal->FindChildByInternalName(linkKind, childName, &child)
                       : Error().Raise(E_OUTOFMEMORY);
  if (FAILED(hr) && childName.Get()) Error().PropagateErrorNoLogFor(KSOM_E_OBJECTNOTFOUND, hr, internal.Get());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> entries;
  ComPtr<IKSObjectQuery> start;
  IUnknown* failedAt = child.Get();
  hr = child->GetParentsQuery(&start);
  if (SUCCEEDED(hr)) {
    failedAt = start.Get();
    hr = KsQueryRelated(start.Get(), kKsPrivilegeAssociationLink, KsRelation::Kind2, false, &entries);
  }
  if (SUCCEEDED(hr) && *query) {
    ComPtr<IKSObjectQuery> combined;
    failedAt = *query;
    hr = KsQueryUnion(*query, entries.Get(), &combined);
    entries = std::move(combined);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, failedAt);
  ComPtr<IKSObjectQuery> replaced;
  replaced.Attach(*query);     // the caller's query, if any, is given up for the merged one
  *query = entries.Detach();   // handed to the caller
  return hr;
}

HRESULT CKSEDMBase::GetLinkCollection(IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_POINTER);
  *query = nullptr;
  if (!object_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSObjectQuery> start;
  HRESULT hr = object_->GetParentsQuery(&start);
  if (FAILED(hr)) return Error().TakeOver(hr, object_);
  hr = KsQueryRelated(start.Get(), kKsFieldPathParentLink, KsRelation::Kind2, false, query);
  if (FAILED(hr)) Error().TakeOver(hr, start.Get());
  return hr;
}

HRESULT KsQueryVariantInterface(CKSError& error, const VARIANT* value, REFIID iid, void** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  if (!value) return error.Raise(E_INVALIDARG);
  VariantValue converted;
  HRESULT hr = VariantChangeType(&converted, value, 0, VT_UNKNOWN);
  if (FAILED(hr)) return error.Raise(hr);
  IUnknown* unknown = converted.Get().punkVal;  // owned by converted
  if (!unknown) return error.Raise(E_INVALIDARG);
  hr = unknown->QueryInterface(iid, out);
  if (FAILED(hr)) error.CopyErrorInfo(hr, unknown);
  return hr;
}
