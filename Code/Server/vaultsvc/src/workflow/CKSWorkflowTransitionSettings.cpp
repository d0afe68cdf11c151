// The settings of a workflow transition that the server keeps for clients and for the document workflow.
#include "CKSWorkflowTransition.h"

#include "KsWorkflowIds.h"

namespace edm {

HRESULT CKSWorkflowTransition::get_Description(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsDescriptionProperty, text);
}

HRESULT CKSWorkflowTransition::put_Description(BSTR text) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsDescriptionProperty, text ? text : u"");
}

HRESULT CKSWorkflowTransition::get_IconIndex(LONG* index) {
  if (!index) return Error().Raise(E_INVALIDARG);
  *index = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(kIdsIconIndexProperty, index);
}

HRESULT CKSWorkflowTransition::put_IconIndex(LONG index) {
  if (!Bound()) return NotBound();
  return PutPropertyLong(kIdsIconIndexProperty, index);
}

HRESULT CKSWorkflowTransition::get_EquivalenceType(LONG* type) {
  if (!type) return Error().Raise(E_INVALIDARG);
  *type = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(kIdsEquivalenceTypeProperty, type);
}

HRESULT CKSWorkflowTransition::put_EquivalenceType(LONG type) {
  if (!Bound()) return NotBound();
  if (type < 0 || type > 3) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsEquivalenceTypeProperty, type);
}

HRESULT CKSWorkflowTransition::get_EquivalenceTag(BSTR* tag) {
  if (!tag) return Error().Raise(E_INVALIDARG);
  *tag = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsEquivalenceTagProperty, tag);
}

HRESULT CKSWorkflowTransition::put_EquivalenceTag(BSTR tag) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsEquivalenceTagProperty, tag ? tag : u"");
}

HRESULT CKSWorkflowTransition::get_RetainRevisionAfterWFEnd(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(kIdsRetainRevisionProperty, value);
}

HRESULT CKSWorkflowTransition::put_RetainRevisionAfterWFEnd(VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  return PutPropertyBool(kIdsRetainRevisionProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSWorkflowTransition::get_NewRevisionNumbering(LONG* numbering) {
  if (!numbering) return Error().Raise(E_INVALIDARG);
  *numbering = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(kIdsNewRevisionNumberingProperty, numbering);
}

HRESULT CKSWorkflowTransition::put_NewRevisionNumbering(LONG numbering) {
  if (!Bound()) return NotBound();
  if (numbering != 0 && numbering != 1) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsNewRevisionNumberingProperty, numbering);
}

HRESULT CKSWorkflowTransition::get_EvalFilterConditions(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(kIdsEvalFilterConditionsProperty, value);
}

HRESULT CKSWorkflowTransition::put_EvalFilterConditions(VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  return PutPropertyBool(kIdsEvalFilterConditionsProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace edm
