// CKSObject: role-based privilege questions on the object for the caller or a named user.
#include "CKSObject.h"

HRESULT CKSObject::CheckUserPrivilege(const OLECHAR*, IKSInternalSection*, IKSItem*, const OLECHAR*,
                                      VARIANT_BOOL* granted, bool) {
  if (granted) *granted = VARIANT_FALSE;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSObject::RefreshAccess() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSObject::HasPrivilegeForClass(IDispatch** privileges) {
  if (privileges) *privileges = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSObject::HasPrivilegeEx(BSTR, BSTR, VARIANT_BOOL* granted) {
  if (granted) *granted = VARIANT_FALSE;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSObject::GetUserPrivileges(BSTR, BSTR, VARIANT_BOOL* inRole) {
  if (inRole) *inRole = VARIANT_FALSE;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSObject::GetRoleBasedInfo(IKSInternalSection*, IKSItem*, IUnknown** privilegeItems) {
  if (privilegeItems) *privilegeItems = nullptr;
  return Error().Raise(E_NOTIMPL);
}
