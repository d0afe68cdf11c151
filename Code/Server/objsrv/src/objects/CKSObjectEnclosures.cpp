// CKSObject: role-based enclosures, their user-role assignments and the active enclosure of objects.
#include "CKSObject.h"

HRESULT CKSObject::InheritActiveEnclosure(IUnknown*) { return Error().Raise(E_NOTIMPL); }

HRESULT CKSObject::SetActiveEnclosureValue(CKSError& error, const CKSSimpleContext&, IKSItem*, REFGUID,
                                           IKSInternalSection*, REFGUID) {
  return error.Raise(E_NOTIMPL);
}

HRESULT CKSObject::AddAssignment(BSTR, IDispatch*, IDispatch** assignment) {
  if (assignment) *assignment = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSObject::GetAssignments(IDispatch** assignments) {
  if (assignments) *assignments = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSObject::InheritAssignments(IDispatch*) { return Error().Raise(E_NOTIMPL); }
HRESULT CKSObject::PropagateAssignments() { return Error().Raise(E_NOTIMPL); }
HRESULT CKSObject::put_InheritFromParent(VARIANT_BOOL) { return Error().Raise(E_NOTIMPL); }

HRESULT CKSObject::get_InheritFromParent(VARIANT_BOOL* inherit) {
  if (inherit) *inherit = VARIANT_FALSE;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSObject::GetRoleAssignees(VARIANT, VARIANT* names) {
  if (names) VariantInit(names);
  return Error().Raise(E_NOTIMPL);
}
