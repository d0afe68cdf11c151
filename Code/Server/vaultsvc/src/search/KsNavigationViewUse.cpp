#include "search/KsNavigationViewUse.h"

#include "edm/CKSEDMBase.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

// The use privilege is granted per view: its key joined with the view's internal name.
constexpr LONG kQualifiedByName = 1;
// The view's own access right that lets a caller use it where the vault has no role-based security.
constexpr LONG kUseAccessRight = 0x8000;

HRESULT UsesRoleBasedSecurity(CKSError& error, IKSInternalSection* section, bool* roleBased) {
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSMetaStore2> switches;
  VARIANT_BOOL use = VARIANT_FALSE;
  hr = error.Ask(metaStore.Get(), IID_IKSMetaStore2, switches.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(switches->get_UseRoleBasedSecurity(&use), switches.Get());
  *roleBased = use != VARIANT_FALSE;
  return hr;
}

}  // namespace

HRESULT KsMayUseNavigationView(CKSEDMBase& wrapper, IKSInternalSection* section, IKSObject* view, bool* allowed,
                               bool* roleBased) {
  CKSError& error = wrapper.Error();
  if (!allowed || !section || !view) return error.Raise(E_INVALIDARG);
  *allowed = false;
  bool byRoles = false;
  HRESULT hr = UsesRoleBasedSecurity(error, section, &byRoles);
  if (FAILED(hr)) return hr;
  if (roleBased) *roleBased = byRoles;
  if (byRoles) {
    VARIANT_BOOL granted = VARIANT_FALSE;
    hr = wrapper.HasPrivilege(view, kKsNavigationViewUsePrivilege, kQualifiedByName, &granted);
    *allowed = SUCCEEDED(hr) && granted != VARIANT_FALSE;
    return hr;
  }
  ComPtr<IKSObjectSecurity> security;
  LONG rights = 0;
  hr = error.Ask(view, IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(security->GetObjectAccessMask(&rights), security.Get());
  *allowed = SUCCEEDED(hr) && (rights & kUseAccessRight) != 0;
  return hr;
}

}  // namespace edm
