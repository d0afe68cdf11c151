#include "CKSEnclosureForward.h"

#include <Com/OleAuto.h>

template <class Call>
HRESULT CKSEnclosureForward::Forward(Call call) {
  CKSError& error = EnclosureError();
  return error.Guard([&] {
    ComPtr<IKSRoleBasedEnclosure2> own;
    HRESULT hr = OwnEnclosure(own.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return error.TakeOverFailure(call(own.Get()), own.Get());
  });
}

HRESULT CKSEnclosureForward::AddAssignment(BSTR name, IDispatch* role, IDispatch** assignment) {
  if (assignment) *assignment = nullptr;
  return Forward([&](IKSRoleBasedEnclosure2* own) { return own->AddAssignment(name, role, assignment); });
}

HRESULT CKSEnclosureForward::GetAssignments(IDispatch** assignments) {
  if (assignments) *assignments = nullptr;
  return Forward([&](IKSRoleBasedEnclosure2* own) { return own->GetAssignments(assignments); });
}

HRESULT CKSEnclosureForward::InheritAssignments(IDispatch* enclosure) {
  return Forward([&](IKSRoleBasedEnclosure2* own) { return own->InheritAssignments(enclosure); });
}

HRESULT CKSEnclosureForward::PropagateAssignments() {
  return Forward([](IKSRoleBasedEnclosure2* own) { return own->PropagateAssignments(); });
}

HRESULT CKSEnclosureForward::put_InheritFromParent(VARIANT_BOOL inherit) {
  return Forward([&](IKSRoleBasedEnclosure2* own) { return own->put_InheritFromParent(inherit); });
}

HRESULT CKSEnclosureForward::get_InheritFromParent(VARIANT_BOOL* inherit) {
  return Forward([&](IKSRoleBasedEnclosure2* own) { return own->get_InheritFromParent(inherit); });
}

HRESULT CKSEnclosureForward::GetRoleAssignees(VARIANT role, VARIANT* names) {
  if (names) VariantInit(names);
  return Forward([&](IKSRoleBasedEnclosure2* own) { return own->GetRoleAssignees(role, names); });
}
