// CKSObject: the security descriptors of the object and of other objects by ID (IKSExtendedObjectSecurity and
// its automation face). The section's security part keeps them; it also decides who may write one: a privileged
// caller, an administrator of the vault, or one holding WRITE_DAC or WRITE_OWNER (an owner holds WRITE_DAC) on the
// object's own descriptor. No internal flag of the object grants that.
#include "CKSObject.h"

#include "CKSSecurity.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

HRESULT CKSObject::OpenItemOf(REFGUID objectId, IKSItem** item) {
  *item = nullptr;
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = GetItemService(GetSection(), &service);
  if (FAILED(hr)) return hr;
  hr = service->OpenItem(objectId, item);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
}

HRESULT CKSObject::SecurityTarget(const GUID* objectId, ComPtr<IKSItem>& item) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!security_ || !GetSection()) return Error().Raise(E_UNEXPECTED);
  if (!objectId) {
    item = engineItem_;
    return S_OK;
  }
  return OpenItemOf(*objectId, &item);
}

HRESULT CKSObject::ReadDescriptor(const GUID* objectId, LONG kind, REFGUID key, VARIANT* descriptor) {
  if (!descriptor) return Error().Raise(E_INVALIDARG);
  VariantInit(descriptor);
  ComPtr<IKSItem> item;
  HRESULT hr = SecurityTarget(objectId, item);
  if (FAILED(hr)) return hr;
  hr = security_->ReadSecurityProperty(kind, key, GetSection(), item.Get(), descriptor);
  return FAILED(hr) ? Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get())) : hr;
}

HRESULT CKSObject::WriteDescriptor(const GUID* objectId, LONG kind, REFGUID key, const VARIANT* descriptor) {
  if (!descriptor) return Error().Raise(E_INVALIDARG);
  // A caller that holds no role here is held to the descriptor as outside role-based mode: changing one needs the
  // right to change security on this object as it stands for the caller (the security part checks the target's
  // own descriptor as well).
  if (rolelessAccess_ && !security_->MayChangeSecurity(static_cast<DWORD>(access_.Mask()))) {
    return Error().Raise(E_ACCESSDENIED);
  }
  ComPtr<IKSItem> item;
  HRESULT hr = SecurityTarget(objectId, item);
  if (FAILED(hr)) return hr;
  hr = security_->WriteSecurityProperty(kind, key, GetSection(), item.Get(), *descriptor, false);
  return FAILED(hr) ? Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get())) : hr;
}

HRESULT CKSObject::DescriptorMask(const GUID* objectId, LONG kind, REFGUID key, LONG* mask) {
  if (!mask) return Error().Raise(E_INVALIDARG);
  *mask = 0;
  ComPtr<IKSItem> item;
  HRESULT hr = SecurityTarget(objectId, item);
  if (FAILED(hr)) return hr;
  IUnknown* part = static_cast<IDispatch*>(security_.Get());
  DWORD rights = 0;
  if (objectId && RoleBasedChecksApply()) {
    // Another object: the same rule as for this one, asked for that object's item.
    hr = RoleBasedMaskOf(item.Get(), kind, key, &rights);
    if (FAILED(hr)) return hr;
    *mask = static_cast<LONG>(rights);
    return S_OK;
  }
  if (!objectId && RoleBasedChecksApply()) {
    // Role-based mode: the caller's rights on this object are what its roles left at binding; a caller holding no
    // role here is held to the descriptors, the keyed ones as much as the object's own.
    if (kind == KS_SECURITY_OWN || !rolelessAccess_) {
      *mask = access_.Mask();
      return S_OK;
    }
    hr = security_->GetDescriptorRights(kind, key, GetSection(), item.Get(), &rights);
  } else if (kind == KS_SECURITY_OWN) {
    hr = security_->GetEffectiveAccess(kind, key, GetSection(), item.Get(), &rights);
  } else {
    hr = security_->GetDescriptorAccess(kind, key, GetSection(), item.Get(), &rights);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, part);
  *mask = static_cast<LONG>(rights);
  return S_OK;
}

HRESULT CKSObject::PutObjectDescriptor(VARIANT* descriptor) {
  HRESULT hr = WriteDescriptor(nullptr, KS_SECURITY_OWN, kKsOwnDescriptorKey, descriptor);
  if (FAILED(hr)) return hr;
  // The caller's rights follow the new descriptor at once, evaluated as a new binding evaluates them: the
  // descriptor, then what the caller's roles withhold (narrowing to the descriptor alone would hand back, until the
  // next evaluation, the rights the roles had taken away). An evaluation that fails leaves the caller no right on
  // this object (a half-done one may hold every right). A descriptor that leaves the caller nothing does not undo
  // the write: the object is refused at its next opening.
  hr = RefreshAccess();
  if (SUCCEEDED(hr)) return hr;
  access_.Withdraw(kKsRightsAll);
  if (hr != E_ACCESSDENIED) return hr;
  Error().ClearErrorInfo();
  return S_OK;
}

HRESULT CKSObject::GetObjectDescriptor(VARIANT* descriptor) {
  return ReadDescriptor(nullptr, KS_SECURITY_OWN, kKsOwnDescriptorKey, descriptor);
}

HRESULT CKSObject::PutSecurityDescriptor(REFGUID key, VARIANT* descriptor) {
  return WriteDescriptor(nullptr, KS_SECURITY_CUSTOM, key, descriptor);
}

HRESULT CKSObject::GetSecurityDescriptor(REFGUID key, VARIANT* descriptor) {
  return ReadDescriptor(nullptr, KS_SECURITY_CUSTOM, key, descriptor);
}

HRESULT CKSObject::GetAccessMask(REFGUID key, LONG* mask) {
  return DescriptorMask(nullptr, KS_SECURITY_CUSTOM, key, mask);
}

HRESULT CKSObject::PutInheritedDescriptor(REFGUID key, VARIANT* descriptor) {
  return WriteDescriptor(nullptr, KS_SECURITY_INHERITED, key, descriptor);
}

HRESULT CKSObject::GetInheritedDescriptor(REFGUID key, VARIANT* descriptor) {
  return ReadDescriptor(nullptr, KS_SECURITY_INHERITED, key, descriptor);
}

HRESULT CKSObject::GetInheritedAccessMask(REFGUID key, LONG* mask) {
  return DescriptorMask(nullptr, KS_SECURITY_INHERITED, key, mask);
}

HRESULT CKSObject::PutObjectDescriptorByID(REFGUID objectId, VARIANT* descriptor) {
  return WriteDescriptor(&objectId, KS_SECURITY_OWN, kKsOwnDescriptorKey, descriptor);
}

HRESULT CKSObject::GetObjectDescriptorByID(REFGUID objectId, VARIANT* descriptor) {
  return ReadDescriptor(&objectId, KS_SECURITY_OWN, kKsOwnDescriptorKey, descriptor);
}

HRESULT CKSObject::GetObjectAccessMaskByID(REFGUID objectId, LONG* mask) {
  return DescriptorMask(&objectId, KS_SECURITY_OWN, kKsOwnDescriptorKey, mask);
}

HRESULT CKSObject::PutSecurityDescriptorByID(REFGUID objectId, REFGUID key, VARIANT* descriptor) {
  return WriteDescriptor(&objectId, KS_SECURITY_CUSTOM, key, descriptor);
}

HRESULT CKSObject::GetSecurityDescriptorByID(REFGUID objectId, REFGUID key, VARIANT* descriptor) {
  return ReadDescriptor(&objectId, KS_SECURITY_CUSTOM, key, descriptor);
}

HRESULT CKSObject::GetAccessMaskByID(REFGUID objectId, REFGUID key, LONG* mask) {
  return DescriptorMask(&objectId, KS_SECURITY_CUSTOM, key, mask);
}

HRESULT CKSObject::PutInheritedDescriptorByID(REFGUID objectId, REFGUID key, VARIANT* descriptor) {
  return WriteDescriptor(&objectId, KS_SECURITY_INHERITED, key, descriptor);
}

HRESULT CKSObject::GetInheritedDescriptorByID(REFGUID objectId, REFGUID key, VARIANT* descriptor) {
  return ReadDescriptor(&objectId, KS_SECURITY_INHERITED, key, descriptor);
}

HRESULT CKSObject::GetInheritedAccessMaskByID(REFGUID objectId, REFGUID key, LONG* mask) {
  return DescriptorMask(&objectId, KS_SECURITY_INHERITED, key, mask);
}

// ---- DKSObjectSecurity: keys as ID texts.

HRESULT CKSObject::KeyOfText(BSTR text, GUID* key) {
  *key = GUID{};
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = GetSection()->IdFromString(text ? text : u"", key);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSObject::PutSecurityDescriptor(BSTR key, VARIANT* descriptor) {
  GUID id{};
  HRESULT hr = KeyOfText(key, &id);
  return FAILED(hr) ? hr : PutSecurityDescriptor(static_cast<REFGUID>(id), descriptor);
}

HRESULT CKSObject::GetSecurityDescriptor(BSTR key, VARIANT* descriptor) {
  GUID id{};
  HRESULT hr = KeyOfText(key, &id);
  return FAILED(hr) ? hr : GetSecurityDescriptor(static_cast<REFGUID>(id), descriptor);
}

HRESULT CKSObject::GetAccessMask(BSTR key, LONG* mask) {
  GUID id{};
  HRESULT hr = KeyOfText(key, &id);
  return FAILED(hr) ? hr : GetAccessMask(static_cast<REFGUID>(id), mask);
}

HRESULT CKSObject::PutInheritedDescriptor(BSTR key, VARIANT* descriptor) {
  GUID id{};
  HRESULT hr = KeyOfText(key, &id);
  return FAILED(hr) ? hr : PutInheritedDescriptor(static_cast<REFGUID>(id), descriptor);
}

HRESULT CKSObject::GetInheritedDescriptor(BSTR key, VARIANT* descriptor) {
  GUID id{};
  HRESULT hr = KeyOfText(key, &id);
  return FAILED(hr) ? hr : GetInheritedDescriptor(static_cast<REFGUID>(id), descriptor);
}

HRESULT CKSObject::GetInheritedAccessMask(BSTR key, LONG* mask) {
  GUID id{};
  HRESULT hr = KeyOfText(key, &id);
  return FAILED(hr) ? hr : GetInheritedAccessMask(static_cast<REFGUID>(id), mask);
}
