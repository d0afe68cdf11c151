// The settings of a workflow state: what a to-do person may do there, how to-do persons are chosen, revision
// rules, and the texts and icon of a document in the state.
#include "CKSWorkflowState.h"

#include "privileges/KsConfigurationChange.h"
#include "workflow/KsPartProperties.h"
#include "workflow/KsWorkflowIds.h"

#include <Com/VariantValue.h>

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWSTATENOTINITIALIZED;
constexpr LONG kNoIcon = -1;

}  // namespace

HRESULT CKSWorkflowState::get_Description(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsStateDescriptionProperty, text);
}

HRESULT CKSWorkflowState::put_Description(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsStateDescriptionProperty, text);
}

HRESULT CKSWorkflowState::get_Color(LONG* color) {
  return KsGetPartLong(*this, kNotBound, kIdsColorProperty, color);
}

HRESULT CKSWorkflowState::put_Color(LONG color) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsColorProperty, color);
}

HRESULT CKSWorkflowState::get_Type(LONG* type) {
  return KsGetPartLong(*this, kNotBound, kIdsTypeProperty, type);
}

HRESULT CKSWorkflowState::get_AccessType(LONG* type) {
  return KsGetPartLong(*this, kNotBound, kIdsAccessTypeProperty, type);
}

HRESULT CKSWorkflowState::SetAccessType(LONG type, VARIANT_BOOL allowMultipleToDo) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (type != 0 && type != kEditContentAccess && type != 2) return Error().Raise(E_INVALIDARG);
  // One person edits a document's content at a time.
  if (type == kEditContentAccess && allowMultipleToDo) return Error().Raise(KSEDM_E_NOTALLOWED_MULTIPLE_TODO_ON_EDIT);
  HRESULT hr = PutPropertyLong(kIdsAccessTypeProperty, type);
  if (FAILED(hr)) return hr;
  return PutPropertyBool(kIdsAllowMultipleToDoProperty, allowMultipleToDo ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSWorkflowState::get_ManagerAndToDoPersonOption(LONG* option) {
  return KsGetPartLong(*this, kNotBound, kIdsManagerOptionProperty, option);
}

HRESULT CKSWorkflowState::put_ManagerAndToDoPersonOption(LONG option) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (!IsValidManagerOption(option)) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsManagerOptionProperty, option);
}

HRESULT CKSWorkflowState::get_AllowMultipleToDo(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  VARIANT_BOOL stored = VARIANT_FALSE;
  HRESULT hr = GetPropertyBool(kIdsAllowMultipleToDoProperty, &stored);
  if (FAILED(hr) || !stored) return hr;
  // Stored data that breaks the rule still never lets several persons edit the content.
  LONG access = 0;
  hr = GetPropertyLong(kIdsAccessTypeProperty, &access);
  if (FAILED(hr)) return hr;
  *value = access == kEditContentAccess ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSWorkflowState::get_AllowManualCreateRevision(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsAllowManualRevisionProperty, value);
}

HRESULT CKSWorkflowState::put_AllowManualCreateRevision(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsAllowManualRevisionProperty, value);
}

HRESULT CKSWorkflowState::get_RetainRevisionAfterWFEnd(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsStateRetainRevisionProperty, value);
}

HRESULT CKSWorkflowState::put_RetainRevisionAfterWFEnd(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsStateRetainRevisionProperty, value);
}

HRESULT CKSWorkflowState::get_NewRevisionNumbering(LONG* numbering) {
  return KsGetPartLong(*this, kNotBound, kIdsStateNewRevisionNumberingProperty, numbering);
}

HRESULT CKSWorkflowState::put_NewRevisionNumbering(LONG numbering) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsStateNewRevisionNumberingProperty, numbering);
}

HRESULT CKSWorkflowState::get_DocStatusText(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsDocStatusTextProperty, text);
}

HRESULT CKSWorkflowState::put_DocStatusText(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsDocStatusTextProperty, text);
}

HRESULT CKSWorkflowState::get_DocToDoAction(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsDocToDoActionProperty, text);
}

HRESULT CKSWorkflowState::put_DocToDoAction(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsDocToDoActionProperty, text);
}

HRESULT CKSWorkflowState::get_DocIconIndex(LONG* index) {
  if (!index) return Error().Raise(E_POINTER);
  *index = kNoIcon;
  if (!Bound()) return NotBound();
  VariantValue value;
  HRESULT hr = GetProperty(kIdsDocIconIndexProperty, value.Ptr());
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) return S_OK;
  if (value.Type() != VT_I4) return Error().Raise(E_UNEXPECTED);
  *index = value.Get().lVal;
  return S_OK;
}

HRESULT CKSWorkflowState::put_DocIconIndex(LONG index) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return PutPropertyLong(kIdsDocIconIndexProperty, index);
}

}  // namespace edm
