#include "CKSWorkflowFilter.h"

#include "CKSWorkflowCondition.h"
#include "KsNewOwnedPart.h"
#include "KsWorkflowIds.h"
#include "KsWorkflowObjects.h"

#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

namespace edm {

HRESULT CKSWorkflowFilter::get_Conditions(IKSTableViewCollection** conditions) {
  if (!conditions) return Error().Raise(E_POINTER);
  *conditions = nullptr;
  if (!Bound()) return NotBound();
  return KsOwnedCollection(*this, kKsConditionOwnerLink, GUID_NULL, IID_IKSWorkflowCondition,
                           kIdsConditionPropertySet, conditions);
}

HRESULT CKSWorkflowFilter::NewCondition(BSTR name, IKSWorkflowCondition** condition) {
  if (!condition) return Error().Raise(E_INVALIDARG);
  *condition = nullptr;
  if (!Bound()) return NotBound();
  return KsNewOwnedPart<CKSWorkflowCondition>(*this, kIdsConditionClass, kKsConditionOwnerLink, name, condition);
}

HRESULT CKSWorkflowFilter::GetCondition(BSTR id, IKSWorkflowCondition** condition) {
  if (!condition) return Error().Raise(E_POINTER);
  *condition = nullptr;
  if (!Bound()) return NotBound();
  // Only this transition's conditions: another transition's condition is changed through its own transition.
  return KsOpenOwnedObject(*this, id, kKsConditionOwnerLink, IID_IKSWorkflowCondition,
                           reinterpret_cast<void**>(condition));
}

HRESULT CKSWorkflowFilter::get_LogicalOr(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(kIdsLogicalOrProperty, value);
}

HRESULT CKSWorkflowFilter::put_LogicalOr(VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  return PutPropertyBool(kIdsLogicalOrProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace edm
