// CKSObject: the caller's access to the object (descriptors and the class's role-based demands) and the
// role-based privilege questions.
#include "CKSObject.h"

#include "CKSSecurity.h"
#include "CRoleBasedClassInfo.h"

#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace {

// The descriptor a caller object keeps for the objects reached through it.
constexpr GUID kSecondaryDescriptorKey = {0x04950805, 0xED4F, 0x11D1, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
constexpr LONG kRightView = 0x2000;
constexpr LONG kRightEdit = 0x4000;

}  // namespace

HRESULT CKSObject::EvaluateAccessOnBind(IKSInternalSection* section, IUnknown* callerObject, IKSItem* item) {
  if (!section || !item) return Error().Raise(E_INVALIDARG);
  editDenied_ = 0;
  if (!security_) {
    // No security part: nothing is in force for this object.
    accessMask_ = KS_ACCESS_ALL;
    return S_OK;
  }
  IUnknown* securityObject = static_cast<IDispatch*>(security_.Get());
  DWORD mask = 0;
  HRESULT hr = security_->GetEffectiveAccess(KS_SECURITY_OWN, kKsOwnDescriptorKey, section, item, &mask);
  if (FAILED(hr)) return Error().TakeOver(hr, securityObject);
  accessMask_ = static_cast<LONG>(mask);
  if (callerObject) {
    ComPtr<IInternalKSObject2> caller;
    hr = Error().Ask(callerObject, IID_IInternalKSObject2, &caller);
    if (FAILED(hr)) return hr;
    ComPtr<IKSItem> callerItem;
    hr = caller->GetOwnItem(&callerItem);
    if (FAILED(hr)) return Error().TakeOver(hr, caller.Get());
    VariantValue descriptor;
    hr = security_->ReadSecurityProperty(KS_SECURITY_CUSTOM, kSecondaryDescriptorKey, section, callerItem.Get(),
                                         &descriptor);
    if (FAILED(hr)) return Error().TakeOver(hr, securityObject);
    DWORD secondary = 0;
    hr = security_->GetAccessMask(descriptor.Get(), security_->Token(), security_->IsPrivileged(), &secondary);
    descriptor.Clear();
    if (FAILED(hr)) return Error().TakeOver(hr, securityObject);
    secondaryMask_ = static_cast<LONG>(secondary);
    if ((accessMask_ & kRightEdit) && !(secondaryMask_ & kRightEdit)) editDenied_ = 1;
    accessMask_ &= secondaryMask_;
  }
  if (!(accessMask_ & (kRightView | kRightEdit))) return Error().Raise(E_ACCESSDENIED);
  return CheckRoleBasedAccess(section, item);
}

HRESULT CKSObject::CheckRoleBasedAccess(IKSInternalSection* section, IKSItem* item) {
  if (!security_ || security_->IsPrivileged() || !security_->IsRoleBased()) return S_OK;
  ComPtr<CRoleBasedClassInfo> info;
  HRESULT hr = KsGetRoleBasedClassInfo(Error(), section, item, &info);
  if (FAILED(hr) || !info) return hr;
  if (info->CanView().vt == VT_BSTR) {
    VARIANT_BOOL granted = VARIANT_FALSE;
    hr = HasPrivilegeOnObject(info->CanView().bstrVal, &granted);
    if (FAILED(hr)) return hr;
    if (granted == VARIANT_FALSE) {
      Error().Raise(E_ACCESSDENIED);
      Error().AppendDescription(info->CanView().bstrVal);
      Error().Publish();
      accessMask_ &= ~kRightView;
      return E_ACCESSDENIED;
    }
  }
  if (info->CanEdit().vt == VT_BSTR) {
    VARIANT_BOOL granted = VARIANT_FALSE;
    hr = HasPrivilegeOnObject(info->CanEdit().bstrVal, &granted);
    if (FAILED(hr)) return hr;
    if (granted == VARIANT_FALSE) accessMask_ &= ~kRightEdit;
  }
  return hr;
}

HRESULT CKSObject::HasPrivilegeOnObject(const OLECHAR* privilege, VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = VARIANT_FALSE;
  if (!privilege || !*privilege) return Error().Raise(E_INVALIDARG);
  if (!security_ || security_->IsPrivileged() || !security_->IsRoleBased()) {
    *granted = VARIANT_TRUE;
    return S_OK;
  }
  // The caller's privileges come from the user roles assigned in the object's enclosures, which this library
  // does not evaluate yet: no answer rather than a guessed one.
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSObject::EvaluateAccess() {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  return CheckRoleBasedAccess(GetSection(), EffectiveItem());
}

HRESULT CKSObject::HasPrivilege(BSTR privilege, VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  return HasPrivilegeOnObject(privilege, granted);
}

HRESULT CKSObject::HasPrivilegeByName(BSTR privilege, BSTR userName, LONG flags, VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = VARIANT_FALSE;
  // A question for another user or a qualified privilege needs the role evaluation itself.
  if ((userName && *userName) || flags != 0) {
    if (!security_ || security_->IsPrivileged() || !security_->IsRoleBased()) {
      *granted = VARIANT_TRUE;
      return S_OK;
    }
    return Error().Raise(E_NOTIMPL);
  }
  return HasPrivilegeOnObject(privilege, granted);
}

HRESULT CKSObject::CheckPrivilegeInContext(BSTR privilege, BSTR userName, IUnknown* /*enclosure*/,
                                           VARIANT qualifier, LONG flags, VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_INVALIDARG);
  *granted = VARIANT_FALSE;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (qualifier.vt != VT_NULL && qualifier.vt != VT_EMPTY) {
    // Document-type security qualifies the privilege by a document type, which rests on the role evaluation.
    if (!security_ || security_->IsPrivileged() || !security_->IsRoleBased()) {
      *granted = VARIANT_TRUE;
      return S_OK;
    }
    return Error().Raise(E_NOTIMPL);
  }
  return HasPrivilegeByName(privilege, userName, flags, granted);
}

HRESULT CKSObject::FilterNewObject(IKSInternalSection* section, IKSItem* item, REFGUID levelId) {
  if (!section || !item) return Error().Raise(E_INVALIDARG);
  bool onPath = false;
  for (LONG i = 0; i < contextPath_.GetLevelCount(); ++i) onPath = onPath || contextPath_.GetLevelIds()[i] == levelId;
  if (!onPath) return Error().Raise(E_UNEXPECTED);
  ComPtr<CRoleBasedClassInfo> info;
  HRESULT hr = KsGetRoleBasedClassInfo(Error(), section, item, &info);
  if (FAILED(hr)) return hr;
  if (!info || info->EnclosureLinkRole() == GUID{}) return S_OK;
  // An item without a parent over its enclosure role has no enclosure to take over yet.
  GUID role = info->EnclosureLinkRole();
  GUID parent{};
  GUID level = levelId;
  hr = item->UniqueParent(&role, 0, 1, 1, &level, &parent);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  // Taking over the parent's active enclosure belongs to the enclosure links, not built yet.
  return Error().Raise(E_NOTIMPL);
}
