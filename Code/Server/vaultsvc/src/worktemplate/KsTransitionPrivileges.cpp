#include "worktemplate/KsTransitionPrivileges.h"

#include "privileges/CPrivilegeCreator.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "worktemplate/KsWorkTemplateIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomCore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomTableView.h>

#include <memory>
#include <string>

namespace edm {

namespace {

// Internal flags of the definition while a privilege is removed: protected privileges may go.
constexpr LONG kRemovalFlags = 1 | 2;

HRESULT InternalName(CKSEDMBase& wrapper, IUnknown* object, BSTR* name) {
  ComPtr<IKSObject> persistent;
  HRESULT hr = KsGetPersistentObjectInterface(&wrapper, object, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return wrapper.Error().TakeOverFailure(persistent->GetInternalName(name), persistent.Get());
}

HRESULT StateName(CKSEDMBase& wrapper, IKSWorkPackageState* state, BSTR* name) {
  return wrapper.Error().TakeOverFailure(state->get_DisplayName(name), state);
}

HRESULT DisplayNameOf(CKSEDMBase& wrapper, IKSWorkPackageTransition* transition, BSTR* displayName) {
  BStr title;
  HRESULT hr = wrapper.Error().TakeOverFailure(transition->get_DisplayName(&title), transition);
  if (FAILED(hr)) return hr;
  ComPtr<IKSWorkPackageState> source, target;
  hr = wrapper.Error().TakeOverFailure(transition->get_SourceState(&source), transition);
  if (FAILED(hr)) return hr;
  hr = transition->get_TargetState(&target);
  if (hr == KSEDM_E_NOTARGETWORKPACKAGESTATEASSIGNED) {
    wrapper.Error().ClearErrorInfo();
    hr = S_OK;
  }
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, transition);
  if (!source || !target) return wrapper.FormatStringFromId(kIdsExecuteTransitionDisplay, displayName, title.Get());
  BStr from, to;
  if (FAILED(hr = StateName(wrapper, source.Get(), &from)) || FAILED(hr = StateName(wrapper, target.Get(), &to))) {
    return hr;
  }
  return wrapper.FormatStringFromId(kIdsExecuteTransitionFullDisplay, displayName, title.Get(), from.Get(), to.Get());
}

HRESULT Definition(CKSEDMBase& wrapper, std::unique_ptr<CPrivilegeCreator>& creator) {
  return CPrivilegeCreator::Create(&wrapper, wrapper.GetSection(), &creator);
}

HRESULT FindPrivilege(CKSEDMBase& wrapper, IKSRoleBasedSecurityDefinition* definition, const OLECHAR* key,
                      IKSObject** object) {
  *object = nullptr;
  ComPtr<IKSPrivilege> privilege;
  HRESULT hr = definition->GetPrivilege(BStr(key), &privilege);
  if (SUCCEEDED(hr) && !privilege) return wrapper.Error().Raise(KSOM_E_PRIVILEGENOTFOUND, 0, key);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, definition);
  return KsGetPersistentObjectInterface(&wrapper, privilege.Get(), object);
}

}  // namespace

HRESULT KsComposePrivilegeName(CKSEDMBase& wrapper, UINT keyId, const OLECHAR* ownerName,
                               const OLECHAR* transitionName, BSTR* key, IKSWorkPackageTransition* transition,
                               BSTR* displayName) {
  if (!key) return wrapper.Error().Raise(E_POINTER);
  *key = nullptr;
  if (displayName) *displayName = nullptr;
  const OLECHAR* keyText = KsLoadStringCached(keyId);
  if (!keyText) return wrapper.Error().Raise(E_UNEXPECTED);
  std::u16string text(keyText);
  text.append(u"_").append(ownerName ? ownerName : u"").append(u"_").append(transitionName ? transitionName : u"");
  BStr made(text.c_str());
  if (!made.Get()) return wrapper.Error().Raise(E_OUTOFMEMORY);
  if (displayName && keyId == kIdsExecuteTransitionKey) {
    if (!transition) return wrapper.Error().Raise(E_INVALIDARG);
    HRESULT hr = DisplayNameOf(wrapper, transition, displayName);
    if (FAILED(hr)) return hr;
  }
  *key = made.Detach();
  return S_OK;
}

HRESULT KsBuildTransitionPrivilegeKey(CKSEDMBase& wrapper, UINT keyId, IUnknown* owner, IUnknown* transition,
                                      BSTR* key) {
  BStr name;
  HRESULT hr = InternalName(wrapper, transition, &name);
  if (FAILED(hr)) return hr;
  return KsBuildTransitionPrivilegeKeyWithName(wrapper, keyId, owner, name.Get(), key);
}

HRESULT KsBuildTransitionPrivilegeKeyWithName(CKSEDMBase& wrapper, UINT keyId, IUnknown* owner, const OLECHAR* name,
                                              BSTR* key) {
  BStr ownerName;
  HRESULT hr = InternalName(wrapper, owner, &ownerName);
  if (FAILED(hr)) return hr;
  return KsComposePrivilegeName(wrapper, keyId, ownerName.Get(), name, key);
}

HRESULT KsCreateTransitionPrivilege(CKSEDMBase& wrapper, IUnknown* owner, IKSWorkPackageTransition* transition) {
  BStr ownerName, transitionName, key, displayName;
  HRESULT hr = InternalName(wrapper, owner, &ownerName);
  if (SUCCEEDED(hr)) hr = wrapper.Error().TakeOverFailure(transition->get_Name(&transitionName), transition);
  if (SUCCEEDED(hr)) {
    hr = KsComposePrivilegeName(wrapper, kIdsExecuteTransitionKey, ownerName.Get(), transitionName.Get(), &key,
                                transition, &displayName);
  }
  std::unique_ptr<CPrivilegeCreator> creator;
  if (SUCCEEDED(hr)) hr = Definition(wrapper, creator);
  if (FAILED(hr)) return hr;
  const OLECHAR* category = KsLoadStringCached(kIdsWorkAreaCategory);
  const KsPrivilegeDescriptor descriptor{category, displayName.Get(), key.Get(), 0, 0, 0, 1};
  ComPtr<IKSPrivilege> privilege;
  hr = creator->CreatePrivilege(descriptor, nullptr, nullptr, CPrivilegeCreator::kGrantToAll, &privilege);
  if (FAILED(hr)) return hr;  // the creator has revoked the transaction
  ComPtr<IKSPrivilege2> described;
  ComPtr<IDispatch> associated;
  hr = wrapper.Error().Ask(privilege.Get(), IID_IKSPrivilege2, described.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = wrapper.Error().Ask(owner, IID_IDispatch, associated.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) {
    hr = wrapper.Error().TakeOverFailure(described->putref_AssociatedObject(associated.Get()), described.Get());
  }
  if (FAILED(hr)) wrapper.GetSection()->Abort();
  return hr;
}

HRESULT KsUpdateTransitionPrivilegeDisplayName(CKSEDMBase& wrapper, IKSWorkPackageTransition* transition) {
  ComPtr<IKSObject> object, owner;
  HRESULT hr = KsGetPersistentObjectInterface(&wrapper, transition, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = object->GetUniqueParent(kKsLinkWorkPackageTransitions, &owner);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    wrapper.Error().ClearErrorInfo();  // not in a state machine yet: no privilege to describe
    return S_OK;
  }
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, object.Get());
  LONG classLinks = 0;
  BStr ownerName, transitionName, key, displayName;
  std::unique_ptr<CPrivilegeCreator> creator;
  ComPtr<IKSObject> privilege;
  hr = wrapper.Error().TakeOverFailure(owner->GetChildCount(kKsLinkTemplateClass, &classLinks), owner.Get());
  if (SUCCEEDED(hr)) hr = wrapper.Error().TakeOverFailure(owner->GetInternalName(&ownerName), owner.Get());
  if (SUCCEEDED(hr)) hr = wrapper.Error().TakeOverFailure(transition->get_Name(&transitionName), transition);
  if (SUCCEEDED(hr)) {
    hr = KsComposePrivilegeName(wrapper, kIdsExecuteTransitionKey, ownerName.Get(), transitionName.Get(), &key,
                                transition, &displayName);
  }
  if (SUCCEEDED(hr)) hr = Definition(wrapper, creator);
  if (SUCCEEDED(hr)) hr = FindPrivilege(wrapper, creator->Definition(), key.Get(), &privilege);
  if (hr == KSOM_E_PRIVILEGENOTFOUND && classLinks == 0) {
    wrapper.Error().ClearErrorInfo();  // a work area's copy has no privilege of its own
    return S_OK;
  }
  if (SUCCEEDED(hr)) {
    hr = wrapper.Error().TakeOverFailure(privilege->PutDisplayName(displayName.Get()), privilege.Get());
  }
  if (FAILED(hr)) wrapper.GetSection()->Abort();
  return hr;
}

HRESULT KsRekeyPrivilege(CKSEDMBase& wrapper, const OLECHAR* oldKey, const OLECHAR* newKey) {
  std::unique_ptr<CPrivilegeCreator> creator;
  HRESULT hr = Definition(wrapper, creator);
  ComPtr<IKSObject> privilege;
  if (SUCCEEDED(hr)) hr = FindPrivilege(wrapper, creator->Definition(), oldKey, &privilege);
  if (FAILED(hr)) return hr;
  return wrapper.Error().TakeOverFailure(privilege->PutInternalName(BStr(newKey)), privilege.Get());
}

HRESULT KsRemovePrivilegeKey(CKSEDMBase& wrapper, const OLECHAR* key) {
  std::unique_ptr<CPrivilegeCreator> creator;
  HRESULT hr = Definition(wrapper, creator);
  if (FAILED(hr)) return hr;
  IKSRoleBasedSecurityDefinition* definition = creator->Definition();
  ComPtr<IKSInternalInfo> flags;
  hr = wrapper.Error().Ask(definition, IID_IKSInternalInfo, flags.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> view;
  ComPtr<IKSTableViewCollection> privileges;
  hr = wrapper.Error().TakeOverFailure(definition->get_Privileges(&view), definition);
  if (SUCCEEDED(hr)) {
    hr = wrapper.Error().Ask(view.Get(), IID_IKSTableViewCollection, privileges.ReleaseAndGetAddressOf());
  }
  if (FAILED(hr)) return hr;
  flags->SetInternalFlags(kRemovalFlags);
  hr = privileges->Remove(VariantValue(key).Get());
  flags->ClearInternalFlags(kRemovalFlags);
  if (hr == KSOM_E_KEYNOTFOUND) {
    wrapper.Error().ClearErrorInfo();  // never made, or removed before
    return S_OK;
  }
  return wrapper.Error().TakeOverFailure(hr, privileges.Get());
}

}  // namespace edm
