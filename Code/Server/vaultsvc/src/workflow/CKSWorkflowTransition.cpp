#include "CKSWorkflowTransition.h"

#include "privileges/KsConfigurationChange.h"
#include "workflow/KsPartProperties.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowPartNames.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>

#include <new>

namespace edm {

namespace {

// The error of a write while the object is not bound.
constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED;

}  // namespace

CKSWorkflowTransition::CKSWorkflowTransition(IUnknown* module)
    : CKSWorkflowFilter(kKsDocumentWorkflowGraph, module, kIdsTransitionPropertySet) {
  InitModelClass(IID_IKSWorkflowTransition, static_cast<IKSWorkflowTransition*>(this));
}

void* CKSWorkflowTransition::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkflowTransition) {
    return static_cast<IKSWorkflowTransition*>(this);
  }
  if (void* face = FilterInterface(iid)) return face;
  return CKSWorkflowFilter::GetInterface(iid);
}

HRESULT CKSWorkflowTransition::CreateInstanceDirect(IUnknown* module, IKSWorkflowTransition** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkflowTransition(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkflowTransition::GetClassID(BSTR* text) {
  return KsGetPartClassId(*this, CLSID_KSWorkflowTransition, text);
}

HRESULT CKSWorkflowTransition::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                         IUnknown* definition, const OLECHAR* name, IUnknown* source,
                                         IUnknown* target, IKSWorkflowTransition** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkflowTransition> made;
  made.Attach(new (std::nothrow) CKSWorkflowTransition(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = (source && target) ? S_OK : made->Error().Raise(E_INVALIDARG);
  if (SUCCEEDED(hr)) hr = made->InitializeNew(newObject, definition, name, source, target);
  // Out of the initial state a new revision is always started, into the end state never.
  LONG sourceType = 0, targetType = 0;
  if (SUCCEEDED(hr)) hr = made->StateType(true, &sourceType);
  if (SUCCEEDED(hr) && sourceType != kInitialState) hr = made->StateType(false, &targetType);
  if (SUCCEEDED(hr) && sourceType == kInitialState) {
    hr = made->PutPropertyBool(kIdsCreateNewRevisionProperty, VARIANT_TRUE);
  } else if (SUCCEEDED(hr) && targetType == kEndState) {
    hr = made->PutPropertyBool(kIdsCreateNewRevisionProperty, VARIANT_FALSE);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkflowTransition*>(made.Detach());
  return S_OK;
}

// ---- Names

HRESULT CKSWorkflowTransition::get_Name(BSTR* name) {
  return KsGetPartName(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, name);
}

HRESULT CKSWorkflowTransition::put_Name(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartName(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kKsTransitionDefinitionLink,
                       KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, name);
}

HRESULT CKSWorkflowTransition::get_DisplayName(BSTR* name) {
  return KsGetPartDisplayName(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, name);
}

HRESULT CKSWorkflowTransition::put_DisplayName(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartDisplayName(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kKsTransitionSourceLink,
                              KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, name);
}

HRESULT CKSWorkflowTransition::get_ID(BSTR* id) {
  return KsGetPartId(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, id);
}

// ---- States and definition

HRESULT CKSWorkflowTransition::StateType(bool source, LONG* type) {
  *type = 0;
  ComPtr<IKSObject> state;
  HRESULT hr = StateObject(source, &state);
  if (FAILED(hr)) return hr;
  return KsStateTypeOf(*this, Kind(), state.Get(), type);
}

HRESULT CKSWorkflowTransition::get_TargetState(IDispatch** state) { return StateWrapper(false, state); }
HRESULT CKSWorkflowTransition::get_SourceState(IDispatch** state) { return StateWrapper(true, state); }

HRESULT CKSWorkflowTransition::get_WorkflowDef(IDispatch** definition) {
  return KsGetPartDefinition(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kKsTransitionDefinitionLink,
                             IID_IKSWorkflowDef, definition);
}

// ---- Revision settings

HRESULT CKSWorkflowTransition::get_CreateNewRevision(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kIdsCreateNewRevisionProperty, value);
}

HRESULT CKSWorkflowTransition::put_CreateNewRevision(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  LONG sourceType = 0;
  HRESULT hr = StateType(true, &sourceType);
  if (FAILED(hr)) return hr;
  if (sourceType == kInitialState) {
    if (!value) return Error().Raise(E_INVALIDARG);
  } else {
    LONG targetType = 0;
    hr = StateType(false, &targetType);
    if (FAILED(hr)) return hr;
    if (value && targetType == kEndState) return Error().Raise(E_INVALIDARG);
  }
  return PutPropertyBool(kIdsCreateNewRevisionProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace edm
