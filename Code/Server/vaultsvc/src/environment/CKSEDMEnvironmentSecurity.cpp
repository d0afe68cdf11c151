// The environment's role-based security definition is the meta store's: every call is passed on to it, asked anew
// each time, with the caller's arguments; its failures come back with its error information.
#include "environment/CKSEDMEnvironment.h"

namespace edm {

HRESULT CKSEDMEnvironment::MetaStoreSecurity(IKSRoleBasedSecurityDefinition** security) {
  *security = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  return Error().Ask(metaStore_.Get(), IID_IKSRoleBasedSecurityDefinition, security);
}

// Clears out, asks the meta store's definition and calls it; its failure is taken over.
#define KS_FORWARD_TO_META_STORE_SECURITY(out, call)                        \
  if (out) *out = nullptr;                                                  \
  ComPtr<IKSRoleBasedSecurityDefinition> security;                          \
  HRESULT hr = MetaStoreSecurity(security.ReleaseAndGetAddressOf());        \
  if (FAILED(hr)) return hr;                                                \
  return Error().TakeOverFailure(security->call, security.Get());

HRESULT CKSEDMEnvironment::CreatePrivilege(BSTR name, BSTR displayName, IKSPrivilege** privilege) {
  KS_FORWARD_TO_META_STORE_SECURITY(privilege, CreatePrivilege(name, displayName, privilege))
}

HRESULT CKSEDMEnvironment::get_Privileges(IDispatch** view) {
  KS_FORWARD_TO_META_STORE_SECURITY(view, get_Privileges(view))
}

HRESULT CKSEDMEnvironment::GetPrivilege(BSTR name, IKSPrivilege** privilege) {
  KS_FORWARD_TO_META_STORE_SECURITY(privilege, GetPrivilege(name, privilege))
}

HRESULT CKSEDMEnvironment::CreateUserRole(BSTR name, BSTR displayName, IKSUserRole** role) {
  KS_FORWARD_TO_META_STORE_SECURITY(role, CreateUserRole(name, displayName, role))
}

HRESULT CKSEDMEnvironment::get_UserRoles(IDispatch** view) {
  KS_FORWARD_TO_META_STORE_SECURITY(view, get_UserRoles(view))
}

HRESULT CKSEDMEnvironment::GetUserRole(BSTR name, IKSUserRole** role) {
  KS_FORWARD_TO_META_STORE_SECURITY(role, GetUserRole(name, role))
}

HRESULT CKSEDMEnvironment::putref_ChangePrivilege(IKSPrivilege* privilege) {
  IUnknown** none = nullptr;
  KS_FORWARD_TO_META_STORE_SECURITY(none, putref_ChangePrivilege(privilege))
}

HRESULT CKSEDMEnvironment::get_ChangePrivilege(IKSPrivilege** privilege) {
  KS_FORWARD_TO_META_STORE_SECURITY(privilege, get_ChangePrivilege(privilege))
}

#undef KS_FORWARD_TO_META_STORE_SECURITY

}  // namespace edm
