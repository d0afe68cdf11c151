#include "CKSStorage.h"

#include "CKSError.h"
#include "KsPropertyNameIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>

#include <new>

const GUID KsStorageMetaClassId = {0x67CB6C17, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

namespace {

constexpr OLECHAR kCanView[] = u"_CAN_VIEW";
constexpr OLECHAR kCanEdit[] = u"_CAN_EDIT";

}  // namespace

CKSStorage::CKSStorage(CLibrary* library) : CKSMetaObject(IDS_PN_STORAGEPROPERTYSET, library, KsStorageMetaClassId) {
  Error().SetInterfaceId(IID_IKSStorage);
  InitTypeInfo(IID_IKSStorage, static_cast<IKSStorage*>(this));
}

CKSStorage::~CKSStorage() = default;

void* CKSStorage::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSStorage || iid == IID_IDispatch) return static_cast<IKSStorage*>(this);
  if (iid == IID_IKSRoleBasedSecuredStorage || iid == IID_IKSExtendedRoleBasedSecuredStorage) {
    return static_cast<IKSExtendedRoleBasedSecuredStorage*>(this);
  }
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSStorage::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                   IKSStorage** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSStorage> made;
  made.Attach(new (std::nothrow) CKSStorage(library));
  if (!made) return errorOwner.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<IKSStorage*>(made.Detach());
  return S_OK;
}

HRESULT CKSStorage::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                   IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  IKSStorage* made = nullptr;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  *out = made;  // IKSStorage is the dispatch part
  return hr;
}

HRESULT CKSStorage::CreateWithEffectivityTypes(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                               IUnknown* object, LONG effectivityTypes, IKSStorage** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSStorage> made;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  if (FAILED(hr)) return hr;
  auto* storage = static_cast<CKSStorage*>(made.Get());
  if (!storage->PersistentObject()) return errorOwner.Raise(E_UNEXPECTED);
  hr = storage->PutPropertyLong(IDS_PN_EFFECTIVITYTYPES, effectivityTypes);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(storage->Error());
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSStorage::CheckBoundObject() { return PersistentObject() ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSStorage::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  return hr;
}

HRESULT CKSStorage::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
  return hr;
}

HRESULT CKSStorage::put_DisplayName(BSTR name) {
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->PutDisplayName(name), PersistentObject());
  return hr;
}

HRESULT CKSStorage::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
  return hr;
}

HRESULT CKSStorage::ReadNumber(UINT nameId, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetPropertyLong(nameId, value);
}

HRESULT CKSStorage::WriteNumber(UINT nameId, LONG value) {
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : PutPropertyLong(nameId, value);
}

HRESULT CKSStorage::get_Flags(LONG* flags) { return ReadNumber(IDS_PN_STG_FLAGS, flags); }
HRESULT CKSStorage::put_Flags(LONG flags) { return WriteNumber(IDS_PN_STG_FLAGS, flags); }
HRESULT CKSStorage::get_EffectivityTypes(LONG* types) { return ReadNumber(IDS_PN_EFFECTIVITYTYPES, types); }
HRESULT CKSStorage::get_InheritanceStyle(LONG* style) { return ReadNumber(IDS_PN_INHERITANCESTYLE, style); }
HRESULT CKSStorage::put_InheritanceStyle(LONG style) { return WriteNumber(IDS_PN_INHERITANCESTYLE, style); }

HRESULT CKSStorage::PutRight(const OLECHAR* right, IDispatch* privilege) {
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : SetRightPrivilege(right, privilege);
}

HRESULT CKSStorage::GetRight(const OLECHAR* right, IDispatch** privilege) {
  if (!privilege) return Error().Raise(E_INVALIDARG);
  *privilege = nullptr;
  HRESULT hr = CheckBoundObject();
  ComPtr<IUnknown> found;
  if (SUCCEEDED(hr)) hr = GetRightPrivilege(right, &found, nullptr);
  if (FAILED(hr) || !found) return hr;
  return Error().Ask(found.Get(), IID_IDispatch, privilege);
}

HRESULT CKSStorage::GetRightName(const OLECHAR* right, BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetRightPrivilege(right, nullptr, name);
}

HRESULT CKSStorage::putref_ViewPrivilege(IDispatch* privilege) { return PutRight(kCanView, privilege); }
HRESULT CKSStorage::get_ViewPrivilege(IDispatch** privilege) { return GetRight(kCanView, privilege); }
HRESULT CKSStorage::putref_EditPrivilege(IDispatch* privilege) { return PutRight(kCanEdit, privilege); }
HRESULT CKSStorage::get_EditPrivilege(IDispatch** privilege) { return GetRight(kCanEdit, privilege); }
HRESULT CKSStorage::get_ViewPrivilegeName(BSTR* name) { return GetRightName(kCanView, name); }
HRESULT CKSStorage::get_EditPrivilegeName(BSTR* name) { return GetRightName(kCanEdit, name); }
