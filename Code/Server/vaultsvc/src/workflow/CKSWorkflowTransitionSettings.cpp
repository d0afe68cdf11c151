// The settings of a workflow transition that the server keeps for clients and for the document workflow.
#include "CKSWorkflowTransition.h"

#include "privileges/KsConfigurationChange.h"
#include "workflow/KsPartProperties.h"
#include "workflow/KsWorkflowIds.h"

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED;

}  // namespace

HRESULT CKSWorkflowTransition::get_Description(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsDescriptionProperty, text);
}

HRESULT CKSWorkflowTransition::put_Description(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsDescriptionProperty, text);
}

HRESULT CKSWorkflowTransition::get_IconIndex(LONG* index) {
  return KsGetPartLong(*this, kNotBound, kIdsIconIndexProperty, index);
}

HRESULT CKSWorkflowTransition::put_IconIndex(LONG index) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsIconIndexProperty, index);
}

HRESULT CKSWorkflowTransition::get_EquivalenceType(LONG* type) {
  return KsGetPartLong(*this, kNotBound, kIdsEquivalenceTypeProperty, type);
}

HRESULT CKSWorkflowTransition::put_EquivalenceType(LONG type) {
  return PutEquivalenceType(type);
}

HRESULT CKSWorkflowTransition::get_EquivalenceTag(BSTR* tag) {
  return KsGetPartString(*this, kNotBound, kIdsEquivalenceTagProperty, tag);
}

HRESULT CKSWorkflowTransition::put_EquivalenceTag(BSTR tag) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsEquivalenceTagProperty, tag);
}

HRESULT CKSWorkflowTransition::get_RetainRevisionAfterWFEnd(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsRetainRevisionProperty, value);
}

HRESULT CKSWorkflowTransition::put_RetainRevisionAfterWFEnd(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsRetainRevisionProperty, value);
}

HRESULT CKSWorkflowTransition::get_NewRevisionNumbering(LONG* numbering) {
  return KsGetPartLong(*this, kNotBound, kIdsNewRevisionNumberingProperty, numbering);
}

HRESULT CKSWorkflowTransition::put_NewRevisionNumbering(LONG numbering) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (numbering != 0 && numbering != 1) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsNewRevisionNumberingProperty, numbering);
}

HRESULT CKSWorkflowTransition::get_EvalFilterConditions(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsEvalFilterConditionsProperty, value);
}

HRESULT CKSWorkflowTransition::put_EvalFilterConditions(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsEvalFilterConditionsProperty, value);
}

}  // namespace edm
