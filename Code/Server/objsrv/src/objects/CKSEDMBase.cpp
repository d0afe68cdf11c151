#include "CKSEDMBase.h"

#include "CLibrary.h"
#include "KsErrorTable.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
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

IUnknown* UnknownOf(CLibrary* library) { return library ? static_cast<IDispatch*>(library) : nullptr; }

}  // namespace

CKSEDMBase::CKSEDMBase(UINT propertySetId, CLibrary* library)
    : CKSWrapperCore(UnknownOf(library), propertySetId, &KsLoadStringCached), library_(library) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IPersistKSObject);
}

CKSEDMBase::~CKSEDMBase() = default;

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
  SetObjectId(id);
  AttachSectionCounter(section);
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

HRESULT CKSEDMBase::GetCreationDate(DATE* value) { return GetPropertyDate(IDS_PN_CTX_CREATIONDATE, value); }

HRESULT CKSEDMBase::PutCreationDate(DATE value) { return PutPropertyDate(IDS_PN_CTX_CREATIONDATE, value); }

HRESULT CKSEDMBase::GetLength(SHORT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VARIANT v;
  HRESULT hr = GetTyped(IDS_PN_LENGTH, VT_I2, &v);
  if (SUCCEEDED(hr)) *value = v.vt == VT_I2 ? v.iVal : 0;
  return hr;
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

HRESULT CKSEDMBase::GetPersistentObjectOfVariant(const VARIANT* value, IUnknown** object) {
  if (!object) return Error().Raise(E_POINTER);
  *object = nullptr;
  if (!value) return Error().Raise(E_INVALIDARG);
  VARTYPE base = value->vt & ~VT_BYREF;
  if (base == VT_BSTR) {
    if (!GetSection()) return E_UNEXPECTED;
    const OLECHAR* text = (value->vt & VT_BYREF) ? (value->pbstrVal ? *value->pbstrVal : nullptr) : value->bstrVal;
    GUID id{};
    HRESULT hr = GetSection()->IdFromString(text ? text : u"", &id);
    ComPtr<IKSObject> opened;
    if (SUCCEEDED(hr)) hr = GetSection()->OpenObject(id, &opened);
    *object = opened.Detach();  // handed to the caller
    return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : hr;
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
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  BStr own;
  HRESULT hr = LockOwnerText(&own);
  if (FAILED(hr)) return hr;
  ComPtr<IKSInternalInfo> info;
  hr = folder->QueryInterface(IID_IKSInternalInfo, reinterpret_cast<void**>(&info));
  if (FAILED(hr)) return Error().TakeOver(hr, folder);
  LONG flags = 0;
  info->GetInternalFlags(&flags);
  if (flags & kKsSkipDocumentLockCheck) return S_OK;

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
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (!context) return Error().Raise(E_INVALIDARG);
  *context = nullptr;
  ComPtr<IKSObject> opened;
  HRESULT hr = GetSection()->OpenObject(id, &opened);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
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
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  HRESULT hr = GetSection()->IdFromString(idText ? idText : u"", &id);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return GetObjectContext(id, context);
}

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
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSObjectQuery> start;
  HRESULT hr = PersistentObject()->GetParentsQuery(&start);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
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
