#include "CKSPrivilege.h"

#include "CKSError.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <new>

const GUID KsPrivilegeMetaClassId = {0x67CB6C31, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

CKSPrivilege::CKSPrivilege(CLibrary* library)
    : CKSMetaObject(IDS_PN_PRIVILEGEPROPERTYSET, library, KsPrivilegeMetaClassId) {
  Error().SetInterfaceId(IID_IKSPrivilege);
  InitTypeInfo(IID_IKSPrivilege2, static_cast<IKSPrivilege2*>(this));
}

CKSPrivilege::~CKSPrivilege() = default;

void* CKSPrivilege::GetInterface(REFIID iid) {
  if (iid == IID_IKSPrivilege || iid == IID_IKSPrivilege2 || iid == IID_IDispatch) {
    return static_cast<IKSPrivilege2*>(this);
  }
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSPrivilege::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                     IKSPrivilege** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSPrivilege> made;
  made.Attach(new (std::nothrow) CKSPrivilege(library));
  if (!made) return errorOwner.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<IKSPrivilege2*>(made.Detach());
  return S_OK;
}

HRESULT CKSPrivilege::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                     IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  IKSPrivilege* made = nullptr;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  *out = made;  // IKSPrivilege is the dispatch part
  return hr;
}

HRESULT CKSPrivilege::CheckBoundObject() { return PersistentObject() ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSPrivilege::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  return hr;
}

HRESULT CKSPrivilege::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
  return hr;
}

// A privilege's names, category and numbers are the vault's configuration: changing them needs its right.
HRESULT CKSPrivilege::put_DisplayName(BSTR name) {
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->PutDisplayName(name), PersistentObject());
  return hr;
}

HRESULT CKSPrivilege::get_Category(BSTR* category) {
  if (!category) return Error().Raise(E_INVALIDARG);
  *category = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetPropertyString(IDS_PN_PRV_CATEGORY, category);
}

HRESULT CKSPrivilege::put_Category(BSTR category) {
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  return FAILED(hr) ? hr : PutPropertyString(IDS_PN_PRV_CATEGORY, category ? category : u"");
}

HRESULT CKSPrivilege::FindAssociatedObject(IKSObject** object) {
  *object = nullptr;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsPrivilegeAssociationLink, object);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();  // none associated
    return S_OK;
  }
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSPrivilege::get_SubCategory(BSTR* subCategory) {
  if (!subCategory) return Error().Raise(E_INVALIDARG);
  *subCategory = nullptr;
  HRESULT hr = CheckBoundObject();
  ComPtr<IKSObject> associated;
  if (SUCCEEDED(hr)) hr = FindAssociatedObject(&associated);
  if (FAILED(hr)) return hr;
  if (!associated) {
    *subCategory = SysAllocString(u"");
    return *subCategory ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  return Error().TakeOverFailure(associated->GetDisplayName(subCategory), associated.Get());
}

HRESULT CKSPrivilege::get_AssociatedObject(IDispatch** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  HRESULT hr = CheckBoundObject();
  ComPtr<IKSObject> associated;
  if (SUCCEEDED(hr)) hr = FindAssociatedObject(&associated);
  if (FAILED(hr) || !associated) return hr;
  return Error().TakeOverFailure(associated->GetTypedObject(object), associated.Get());
}

HRESULT CKSPrivilege::putref_AssociatedObject(IDispatch* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> persistent;
  hr = KsGetPersistentObjectOf(Error(), object, &persistent);
  if (FAILED(hr)) {
    // A persistent object itself is accepted as well as its wrapper.
    hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&persistent));
    if (FAILED(hr)) return Error().TakeOver(hr, object);
  }
  ComPtr<IKSObject> child;
  hr = Error().Ask(persistent.Get(), IID_IKSObject, &child);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->RemoveUniqueChild(kKsPrivilegeAssociationLink);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();  // none was associated
    hr = S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  hr = PersistentObject()->AddRelation(nullptr, child.Get(), kKsPrivilegeAssociationLink, 0);
  if (FAILED(hr)) {
    // The old association is gone already: the transaction goes rather than leaving none committed.
    Error().TakeOver(hr, PersistentObject());
    GetSection()->Abort();
    Error().Publish();
  }
  return hr;
}

HRESULT CKSPrivilege::ReadNumber(UINT nameId, LONG* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = 0;
  HRESULT hr = CheckBoundObject();
  VariantValue read;
  if (SUCCEEDED(hr)) hr = GetProperty(nameId, read.Ptr());
  if (FAILED(hr)) return hr;
  if (read.Type() == VT_NULL || read.Type() == VT_EMPTY) return S_OK;
  if (read.Type() != VT_I4) return Error().Raise(E_UNEXPECTED);
  *value = read.Get().lVal;
  return S_OK;
}

HRESULT CKSPrivilege::WriteNumber(UINT nameId, LONG value) {
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  return FAILED(hr) ? hr : PutPropertyLong(nameId, value);
}

HRESULT CKSPrivilege::get_Group(LONG* group) { return ReadNumber(IDS_PN_PRV_GROUP, group); }
HRESULT CKSPrivilege::put_Group(LONG group) { return WriteNumber(IDS_PN_PRV_GROUP, group); }
HRESULT CKSPrivilege::get_Number(LONG* number) { return ReadNumber(IDS_PN_PRV_NUMBER, number); }
HRESULT CKSPrivilege::put_Number(LONG number) { return WriteNumber(IDS_PN_PRV_NUMBER, number); }
HRESULT CKSPrivilege::get_DocumentTypeAware(LONG* aware) { return ReadNumber(IDS_PN_PRV_DTSAWARE, aware); }
HRESULT CKSPrivilege::put_DocumentTypeAware(LONG aware) { return WriteNumber(IDS_PN_PRV_DTSAWARE, aware); }
HRESULT CKSPrivilege::get_ProtectionMode(LONG* mode) { return ReadNumber(IDS_PN_PRV_PROTECTIONMODE, mode); }
HRESULT CKSPrivilege::put_ProtectionMode(LONG mode) { return WriteNumber(IDS_PN_PRV_PROTECTIONMODE, mode); }
