// Whether the caller may execute a transition: the execute privilege of the transition, checked on the transition's
// owner. A work area's copy of a transition is guarded by its template's privilege (the work area's class belongs
// to the template) and, where the vault has none of that key, by one of the work area's own.
#include "CKSWorkPackageTransition.h"

#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "worktemplate/KsTransitionPrivileges.h"
#include "worktemplate/KsWorkTemplateIds.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>

namespace edm {

HRESULT CKSWorkPackageTransition::get_CanExecute(VARIANT_BOOL* granted) {
  return Error().Guard([&] {
    if (!granted) return Error().Raise(E_POINTER);
    *granted = VARIANT_FALSE;
    if (!Bound()) return NotBound();
    ComPtr<IKSObject> owner;
    HRESULT hr = PersistentObject()->GetUniqueParent(kKsLinkWorkPackageTransitions, &owner);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    // The template a work area was made from owns the work area's class; a template's own class has no template
    // above it, and then the owner is the template itself.
    ComPtr<IUnknown> classObject;
    hr = KsGetRelatedWrapperObject(this, owner.Get(), &classObject);
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> cls, workTemplate;
    if (FAILED(hr = Error().Ask(classObject.Get(), IID_IKSObject, cls.ReleaseAndGetAddressOf()))) return hr;
    hr = cls->GetUniqueParent(kKsLinkTemplateClass, &workTemplate);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      workTemplate = owner;
    } else if (FAILED(hr)) {
      return Error().TakeOver(hr, cls.Get());
    }
    BStr key;
    hr = KsBuildTransitionPrivilegeKey(*this, kIdsExecuteTransitionKey, workTemplate.Get(), PersistentObject(), &key);
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> store;
    if (FAILED(hr = GetMetaStoreObject(&store))) return hr;
    ComPtr<IKSObject> storeObject;
    if (FAILED(hr = Error().Ask(store.Get(), IID_IKSObject, storeObject.ReleaseAndGetAddressOf()))) return hr;
    LONG exists = 0;
    hr = storeObject->HasChildWithInternalName(kKsPrivilegesLink, key.Get(), 0, nullptr, &exists);
    if (FAILED(hr)) return Error().TakeOver(hr, storeObject.Get());
    BStr ownKey;
    if (!exists && workTemplate.Get() != owner.Get()) {
      hr = KsBuildTransitionPrivilegeKey(*this, kIdsExecuteTransitionKey, owner.Get(), PersistentObject(), &ownKey);
      if (FAILED(hr)) return hr;
    }
    // A privilege that does not exist is held by nobody: the check refuses it like one that is not granted.
    hr = CheckPrivilegeOn(owner.Get(), ownKey.Get() ? ownKey.Get() : key.Get(), 0, E_ACCESSDENIED);
    if (hr == E_ACCESSDENIED) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return hr;
    *granted = VARIANT_TRUE;
    return S_OK;
  });
}

}  // namespace edm
