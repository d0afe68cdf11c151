// CKSObject: the caller's access to the object (descriptors and the class's role-based demands) and the
// role-based privilege questions.
#include "CKSObject.h"

#include "CKSContextItemOwner.h"
#include "CKSSecurity.h"
#include "CRoleBasedClassInfo.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsObjectRoutines.h"
#include "KsObjectRules.h"

#include <Base/WideString.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace {

// The qualifiers of HasPrivilegeByName.
constexpr LONG kQualifyByName = 1;
constexpr LONG kQualifyByDocumentType = 2;
constexpr LONG kQualifyBySecondType = 4;
// The options of CheckPrivilegeInContext.
constexpr LONG kCheckDocumentType = 0x01;
constexpr LONG kCheckDocumentPrivilege = 0x02;
constexpr LONG kCheckByType = 0x04;
constexpr LONG kCheckFalseWhenOff = 0x08;
constexpr LONG kCheckFailWhenOff = 0x10;
constexpr LONG kCheckThroughActiveEnclosure = 0x20;
constexpr LONG kCheckJoin = 0x40;
constexpr LONG kCheckNoEnclosureNeeded = 0x80;
constexpr LONG kCheckByTypeNoSecond = 0x100;

// Whether list, the caller's privilege list where others hold roles, holds nothing: the caller holds no role there
// that gives it a privilege.
bool HoldsNoRolePrivilege(const VariantValue& list) {
  const SAFEARRAY* rows = list.Get().parray;
  return !rows || rows->rgsabound[0].cElements == 0;
}

}  // namespace

HRESULT CKSObject::EvaluateAccessOnBind(IKSInternalSection* section, IUnknown* callerObject, IKSItem* item) {
  if (!section || !item) return Error().Raise(E_INVALIDARG);
  access_.BeginEvaluation();
  if (!security_) {
    // No security part: nothing is in force for this object.
    access_.GrantAll();
    return S_OK;
  }
  IUnknown* securityObject = static_cast<IDispatch*>(security_.Get());
  DWORD mask = 0;
  HRESULT hr = security_->GetEffectiveAccess(KS_SECURITY_OWN, kKsOwnDescriptorKey, section, item, &mask);
  if (FAILED(hr)) return Error().TakeOver(hr, securityObject);
  // The object's own rights stand while the caller object's are read (and when they cannot be).
  access_.Narrow(static_cast<LONG>(mask), false);
  if (callerObject) {
    DWORD secondary = 0;
    if (FAILED(hr = CallerSecondaryAccess(section, callerObject, &secondary))) return hr;
    access_.TakeCallerRights(static_cast<LONG>(secondary));
  }
  // In role-based mode the caller's roles decide first; the caller object's rights narrow only a caller that holds
  // no role here (NarrowToOwnDescriptor).
  hr = access_.Narrow(static_cast<LONG>(mask), callerObject != nullptr && !RoleBasedChecksApply());
  if (FAILED(hr)) return Error().Raise(hr);
  return CheckRoleBasedAccess(section, item);
}

bool CKSObject::CallerObjectNarrows() const {
  return access_.NarrowedByCaller() && (rolelessAccess_ || !RoleBasedChecksApply());
}

// The rights under the caller object's secondary descriptor as the descriptor gives them, in role-based mode too
// (they narrow only a caller that holds no role, see EvaluateAccessOnBind). The section's context owner keeps them
// for as long as they hold; any other caller object's descriptor is read and evaluated here.
HRESULT CKSObject::CallerSecondaryAccess(IKSInternalSection* section, IUnknown* callerObject, DWORD* mask) {
  IUnknown* securityObject = static_cast<IDispatch*>(security_.Get());
  if (CKSContextItemOwner* owner = CKSContextItemOwner::Of(callerObject)) {
    const HRESULT hr = owner->SecondaryAccess(security_.Get(), section, mask);
    return FAILED(hr) ? Error().TakeOver(hr, securityObject) : S_OK;
  }
  ComPtr<IInternalKSObject2> caller;
  HRESULT hr = Error().Ask(callerObject, IID_IInternalKSObject2, &caller);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> callerItem;
  hr = caller->GetOwnItem(&callerItem);
  if (FAILED(hr)) return Error().TakeOver(hr, caller.Get());
  hr = security_->GetDescriptorRights(KS_SECURITY_CUSTOM, kKsSecondaryDescriptorKey, section, callerItem.Get(), mask);
  return FAILED(hr) ? Error().TakeOver(hr, securityObject) : S_OK;
}

HRESULT CKSObject::CheckRoleBasedAccess(IKSInternalSection* section, IKSItem* item) {
  rolelessAccess_ = false;
  if (!RoleBasedChecksApply()) return S_OK;
  // One list answers every demand; it is not kept (the open's checks never fill the object's list).
  VariantValue list;
  HRESULT hr = ComputePrivilegeList(nullptr, section, item, list);
  if (FAILED(hr)) return hr;
  // Roles grant: a caller that holds no privilege of a role here is held to the object's descriptor, as outside
  // role-based mode, and never gets every right for want of a role.
  if (list.Type() != (VT_ARRAY | VT_VARIANT)) return NarrowToOwnDescriptor(section, item);
  // Where other accounts hold roles the same holds for one that holds none: the descriptor, and the class's demands,
  // none of which it meets.
  if (HoldsNoRolePrivilege(list) && FAILED(hr = NarrowToOwnDescriptor(section, item))) return hr;
  DWORD withheld = 0;
  BStr viewPrivilege;
  hr = RoleDemandsUnmet(section, item, list, &withheld, &viewPrivilege);
  if (FAILED(hr)) return hr;
  if (withheld & kKsRightView) {
    access_.Withdraw(kKsRightView);
    Error().Raise(E_ACCESSDENIED);
    Error().AppendDescription(viewPrivilege.Get());
    Error().Publish();
    return E_ACCESSDENIED;
  }
  if (withheld & kKsRightEdit) access_.Withdraw(kKsRightEdit);
  return S_OK;
}

HRESULT CKSObject::RoleDemandsUnmet(IKSInternalSection* section, IKSItem* item, const VariantValue& list,
                                    DWORD* withheld, BSTR* viewPrivilege) {
  *withheld = 0;
  ComPtr<CRoleBasedClassInfo> info;
  HRESULT hr = KsGetRoleBasedClassInfo(Error(), section, item, &info);
  if (FAILED(hr) || !info) return hr;
  if (info->CanView().vt == VT_BSTR) {
    VARIANT_BOOL granted = VARIANT_FALSE;
    hr = IsInPrivilegeList(list, nullptr, info->CanView().bstrVal, &granted);
    if (FAILED(hr)) return hr;
    if (granted == VARIANT_FALSE) {
      *withheld |= kKsRightView;
      if (viewPrivilege) *viewPrivilege = SysAllocString(info->CanView().bstrVal);
      return S_OK;  // what cannot be viewed is not edited either: the edit demand is not asked
    }
  }
  if (info->CanEdit().vt == VT_BSTR) {
    VARIANT_BOOL granted = VARIANT_FALSE;
    hr = IsInPrivilegeList(list, nullptr, info->CanEdit().bstrVal, &granted);
    if (FAILED(hr)) return hr;
    if (granted == VARIANT_FALSE) *withheld |= kKsRightEdit;
  }
  return S_OK;
}

HRESULT CKSObject::RoleBasedMaskOf(IKSItem* item, LONG kind, REFGUID key, DWORD* rights) {
  *rights = 0;
  VariantValue list;
  HRESULT hr = ComputePrivilegeList(nullptr, GetSection(), item, list);
  if (FAILED(hr)) return hr;
  const bool noList = list.Type() != (VT_ARRAY | VT_VARIANT);
  DWORD held = kKsRightsAll;
  if (noList || HoldsNoRolePrivilege(list)) {
    hr = security_->GetDescriptorRights(kind, key, GetSection(), item, &held);
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get()));
  }
  DWORD withheld = 0;
  if (!noList && FAILED(hr = RoleDemandsUnmet(GetSection(), item, list, &withheld, nullptr))) return hr;
  *rights = held & ~withheld;
  return S_OK;
}

HRESULT CKSObject::NarrowToOwnDescriptor(IKSInternalSection* section, IKSItem* item) {
  DWORD rights = 0;
  HRESULT hr = security_->GetOwnDescriptorRights(section, item, &rights);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get()));
  rolelessAccess_ = true;
  hr = access_.NarrowAgain(static_cast<LONG>(rights));
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSObject::HasPrivilegeOnObject(const OLECHAR* privilege, VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = VARIANT_FALSE;
  if (!privilege || !*privilege) return Error().Raise(E_INVALIDARG);
  if (!RoleBasedChecksApply()) {
    *granted = VARIANT_TRUE;
    return S_OK;
  }
  return CheckUserPrivilege(nullptr, GetSection(), nullptr, privilege, granted, false);
}

HRESULT CKSObject::EvaluateAccess() { return RefreshAccess(); }

HRESULT CKSObject::HasPrivilege(BSTR privilege, VARIANT_BOOL* granted) {
  return HasPrivilegeEx(nullptr, privilege, granted);
}

HRESULT CKSObject::HasPrivilegeByName(BSTR privilege, BSTR userName, LONG flags, VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = VARIANT_FALSE;
  if (!privilege || !*privilege) return Error().Raise(E_INVALIDARG);
  if ((flags & ~(kQualifyByName | kQualifyByDocumentType | kQualifyBySecondType)) != 0) {
    return Error().Raise(E_INVALIDARG);
  }
  BStr qualifier;
  HRESULT hr = S_OK;
  if (flags & kQualifyByName) {
    hr = CheckLoaded();
    if (SUCCEEDED(hr)) hr = GetInternalName(&qualifier);
  } else if (flags & kQualifyByDocumentType) {
    VARIANT_BOOL on = VARIANT_FALSE;
    hr = KsSectionUsesDocumentTypeSecurity(Error(), GetSection(), &on);
    if (FAILED(hr)) return hr;
    if (on == VARIANT_FALSE) return HasPrivilegeEx(userName, privilege, granted);
    hr = GetDocumentTypeName(nullptr, isHybridPart_ != 0, &qualifier);
  } else if (flags & kQualifyBySecondType) {
    hr = GetSecondTypeName(nullptr, &qualifier);
  } else {
    return HasPrivilegeEx(userName, privilege, granted);
  }
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE || !qualifier.Get() || !*qualifier.Get()) {
    // Nothing to qualify by: the qualified privilege cannot be demanded.
    *granted = VARIANT_TRUE;
    return S_OK;
  }
  const BStr key(std::u16string(privilege) + u"_" + std::u16string(qualifier.View()));
  return HasPrivilegeEx(userName, key.Get(), granted);
}

HRESULT CKSObject::CheckPrivilegeInContext(BSTR privilege, BSTR userName, IUnknown* enclosure,
                                           VARIANT qualifier, LONG flags, VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_INVALIDARG);
  *granted = VARIANT_FALSE;
  if (!privilege) return Error().Raise(E_INVALIDARG);
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  return CheckQualifiedPrivilege(privilege, userName, enclosure, qualifier, flags, granted);
}

HRESULT CKSObject::QualifierObject(const VARIANT& qualifier, ComPtr<IInternalKSObject2>& object) {
  object.Reset();
  if (qualifier.vt == VT_DISPATCH || qualifier.vt == VT_UNKNOWN) {
    IUnknown* given = qualifier.vt == VT_DISPATCH ? qualifier.pdispVal : qualifier.punkVal;
    if (!given) return Error().Raise(E_INVALIDARG);
    return Error().Ask(given, IID_IInternalKSObject2, &object);
  }
  GUID id{};
  HRESULT hr = GetSection()->IdFromString(qualifier.bstrVal ? qualifier.bstrVal : u"", &id);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSObject> opened;
  hr = GetSection()->OpenObject(id, &opened);
  if (SUCCEEDED(hr) && !opened) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return Error().Ask(opened.Get(), IID_IInternalKSObject2, &object);
}

HRESULT CKSObject::CheckQualifiedPrivilege(BSTR privilege, BSTR userName, IUnknown* enclosure,
                                           const VARIANT& qualifier, LONG flags, VARIANT_BOOL* granted) {
  const bool emptyQualifier = qualifier.vt == VT_EMPTY || qualifier.vt == VT_NULL;
  const bool objectQualifier = qualifier.vt == VT_BSTR || qualifier.vt == VT_DISPATCH || qualifier.vt == VT_UNKNOWN;
  const bool needsQualifier = (flags & (kCheckDocumentType | kCheckByType | kCheckJoin)) != 0;
  if ((!emptyQualifier && !objectQualifier) || (emptyQualifier && needsQualifier)) return Error().Raise(E_INVALIDARG);
  VARIANT_BOOL on = VARIANT_FALSE;
  HRESULT hr = KsSectionUsesDocumentTypeSecurity(Error(), GetSection(), &on);
  if (FAILED(hr)) return hr;
  if (on == VARIANT_FALSE && (flags & kCheckDocumentType)) {
    if (flags & kCheckFailWhenOff) return Error().Raise(KSOM_E_DOCTYPESECURITYOFF);
    *granted = (flags & kCheckFalseWhenOff) ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }
  if (on != VARIANT_FALSE && (flags & kCheckDocumentPrivilege)) return Error().Raise(KSOM_E_DOCTYPESECURITYON);
  // The object whose enclosure decides.
  CKSObject* target = this;
  ComPtr<IInternalKSObject2> given;
  if (enclosure) {
    hr = Error().Ask(enclosure, IID_IInternalKSObject2, &given);
    if (FAILED(hr)) return hr;
    target = KsObjectOf(given.Get());
    if (!target) return Error().Raise(E_INVALIDARG);
  }
  if (flags & kCheckThroughActiveEnclosure) {
    ComPtr<IDispatch> active;
    hr = target->GetActiveEnclosure(&active);
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IInternalKSObject2*>(target));
    if (!active) {
      *granted = VARIANT_TRUE;
      return S_OK;
    }
    ComPtr<IInternalKSObject2> activeObject;
    hr = Error().Ask(active.Get(), IID_IInternalKSObject2, &activeObject);
    if (FAILED(hr)) return hr;
    hr = activeObject->CheckPrivilegeInContext(privilege, userName, nullptr, qualifier,
                                               flags & ~kCheckThroughActiveEnclosure, granted);
    return FAILED(hr) ? Error().TakeOver(hr, activeObject.Get()) : hr;
  }
  // A plain check (no option) is the object's own privilege question, answered through its active enclosure; an
  // option that qualifies the privilege needs the enclosure itself.
  if (flags != 0 && !(flags & kCheckNoEnclosureNeeded) && !target->IsEnclosureClass()) {
    return Error().Raise(KSOM_E_NOTANENCLOSURE);
  }
  BStr name;
  if (objectQualifier) {
    ComPtr<IInternalKSObject2> object;
    hr = QualifierObject(qualifier, object);
    if (FAILED(hr)) return hr;
    if (flags & kCheckByType) {
      hr = (flags & kCheckDocumentType) ? GetDocumentTypeName(object.Get(), false, &name)
           : (flags & kCheckByTypeNoSecond) ? object->GetInternalName(&name)
                                             : GetSecondTypeName(object.Get(), &name);
      if (FAILED(hr)) return hr;
      if (hr == S_FALSE || !name.Get() || !*name.Get()) {
        *granted = VARIANT_TRUE;
        return S_OK;
      }
    } else {
      hr = object->GetInternalName(&name);
      if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
      if ((flags & kCheckDocumentType) && name.Get() && CvIEquals(name.Get(), u"_HybridPartDocument")) {
        *granted = VARIANT_TRUE;
        return S_OK;
      }
    }
  }
  BStr key(privilege);
  if (needsQualifier) {
    if (!name.Get()) return Error().Raise(E_UNEXPECTED);
    key = BStr(std::u16string(privilege) + u"_" + std::u16string(name.View()));
  }
  target->qualifiedCheck_ = true;
  hr = target->HasPrivilegeEx(userName, key.Get(), granted);
  target->qualifiedCheck_ = false;
  if (FAILED(hr) && target != this) return Error().TakeOver(hr, static_cast<IInternalKSObject2*>(target));
  return hr;
}

HRESULT CKSObject::FilterNewObject(IKSInternalSection* section, IKSItem* item, REFGUID levelId) {
  if (!section || !item) return Error().Raise(E_INVALIDARG);
  LONG n = 0;
  HRESULT hr = LocateLevel(levelId, &n);
  if (FAILED(hr)) return Error().Raise(E_UNEXPECTED);
  ComPtr<CRoleBasedClassInfo> info;
  hr = KsGetRoleBasedClassInfo(Error(), section, item, &info);
  if (FAILED(hr)) return hr;
  if (!info || info->EnclosureLinkRole() == GUID{}) return S_OK;
  return SetActiveEnclosureValue(Error(), contextPath_, item, info->EnclosureLinkRole(), section, levelId);
}

HRESULT CKSObject::GetActiveEnclosure(IDispatch** enclosure) {
  if (!enclosure) return Error().Raise(E_POINTER);
  *enclosure = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  VariantValue value;
  hr = GetAttribute(BStr(u"__ACTIVE_ENCLOSURE"), &value);
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) return S_FALSE;
  if (value.Type() != VT_BSTR || !GetSection()) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  if (FAILED(KsParseObjectId(value.Get().bstrVal, &id))) {
    hr = GetSection()->IdFromString(value.Get().bstrVal, &id);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  }
  ComPtr<IKSObject> object;
  hr = GetSection()->OpenObject(id, &object);
  if (SUCCEEDED(hr) && !object) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(enclosure));
  return FAILED(hr) ? Error().TakeOver(hr, object.Get()) : S_OK;
}

HRESULT CKSObject::CheckRoleBasedChange() {
  if (!RoleBasedChecksApply()) return S_OK;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<CRoleBasedClassInfo> info;
  hr = KsGetRoleBasedClassInfo(Error(), GetSection(), EffectiveItem(), &info);
  if (FAILED(hr) || !info || info->CanEdit().vt != VT_BSTR) return hr;
  VARIANT_BOOL granted = VARIANT_FALSE;
  hr = CheckUserPrivilege(nullptr, GetSection(), nullptr, info->CanEdit().bstrVal, &granted, false);
  if (FAILED(hr)) return hr;
  if (granted != VARIANT_FALSE) return S_OK;
  Error().Raise(E_ACCESSDENIED);
  Error().AppendDescription(info->CanEdit().bstrVal);
  Error().Publish();
  return E_ACCESSDENIED;
}

HRESULT CKSObject::GetRoleBasedClassInfo(IKSItem* item, CRoleBasedClassInfo** info) {
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  return KsGetRoleBasedClassInfo(Error(), GetSection(), item ? item : EffectiveItem(), info);
}

HRESULT CKSObject::GetMainEnclosure(IKSRoleBasedEnclosure** enclosure) {
  if (!enclosure) return Error().Raise(E_POINTER);
  *enclosure = nullptr;
  if (!mainObject_) return Error().Raise(E_UNEXPECTED);
  if (!mainEnclosure_) {
    HRESULT hr = Error().Ask(mainObject_.Get(), IID_IKSRoleBasedEnclosure, &mainEnclosure_);
    if (FAILED(hr)) return hr;
  }
  return mainEnclosure_.CopyTo(enclosure);
}

HRESULT CKSObject::GetDocumentTypeName(IUnknown* object, bool hybrid, BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  ComPtr<IInternalKSObject2> target;
  HRESULT hr = Error().Ask(object ? object : static_cast<IInternalKSObject2*>(this), IID_IInternalKSObject2, &target);
  return FAILED(hr) ? hr : KsGetClassInternalName(Error(), target.Get(), hybrid, name);
}

HRESULT CKSObject::GetSecondTypeName(IUnknown* object, BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  ComPtr<IInternalKSObject2> target;
  HRESULT hr = Error().Ask(object ? object : static_cast<IInternalKSObject2*>(this), IID_IInternalKSObject2, &target);
  return FAILED(hr) ? hr : KsGetClassLinkedName(Error(), target.Get(), name);
}
