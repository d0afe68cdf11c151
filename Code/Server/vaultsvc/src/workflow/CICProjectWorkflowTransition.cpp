#include "CICProjectWorkflowTransition.h"

#include "privileges/KsConfigurationChange.h"
#include "workflow/KsPartProperties.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowPartNames.h"

#include <Com/ComBase.h>

#include <new>

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED;

}  // namespace

CICProjectWorkflowTransition::CICProjectWorkflowTransition(IUnknown* module)
    : CKSWorkflowFilter(kKsProjectWorkflowGraph, module, kIdsProjectTransitionPropertySet) {
  InitModelClass(IID_IICProjectWorkflowTransition, static_cast<IICProjectWorkflowTransition2*>(this));
}

void* CICProjectWorkflowTransition::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IICProjectWorkflowTransition ||
      iid == IID_IICProjectWorkflowTransition2) {
    return static_cast<IICProjectWorkflowTransition2*>(this);
  }
  if (void* face = FilterInterface(iid)) return face;
  return CKSWorkflowFilter::GetInterface(iid);
}

HRESULT CICProjectWorkflowTransition::CreateInstanceDirect(IUnknown* module, IICProjectWorkflowTransition2** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CICProjectWorkflowTransition(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CICProjectWorkflowTransition::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                                IUnknown* definition, const OLECHAR* name, IUnknown* source,
                                                IUnknown* target, IICProjectWorkflowTransition** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CICProjectWorkflowTransition> made;
  made.Attach(new (std::nothrow) CICProjectWorkflowTransition(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeNew(newObject, definition, name, source, target);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IICProjectWorkflowTransition2*>(made.Detach());
  return S_OK;
}

HRESULT CICProjectWorkflowTransition::GetClassID(BSTR* text) {
  return KsGetPartClassId(*this, CLSID_ICProjectWorkflowTransition, text);
}

// ---- Names, states and definition

HRESULT CICProjectWorkflowTransition::get_Name(BSTR* name) { return KsGetPartName(*this, kNotBound, name); }

HRESULT CICProjectWorkflowTransition::put_Name(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartName(*this, kNotBound, kKsProjectTransitionDefinitionLink, KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS,
                       name);
}

HRESULT CICProjectWorkflowTransition::get_DisplayName(BSTR* name) {
  return KsGetPartDisplayName(*this, kNotBound, name);
}

HRESULT CICProjectWorkflowTransition::put_DisplayName(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartDisplayName(*this, kNotBound, kKsProjectTransitionSourceLink,
                              KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, name);
}

HRESULT CICProjectWorkflowTransition::get_ID(BSTR* id) { return KsGetPartId(*this, kNotBound, id); }

HRESULT CICProjectWorkflowTransition::get_TargetState(IDispatch** state) { return StateWrapper(false, state); }
HRESULT CICProjectWorkflowTransition::get_SourceState(IDispatch** state) { return StateWrapper(true, state); }

HRESULT CICProjectWorkflowTransition::get_WorkflowDef(IDispatch** definition) {
  return KsGetPartDefinition(*this, kNotBound, kKsProjectTransitionDefinitionLink, IID_IICProjectWorkflowDef,
                             definition);
}

// ---- Settings

HRESULT CICProjectWorkflowTransition::get_Description(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsDescriptionProperty, text);
}

HRESULT CICProjectWorkflowTransition::put_Description(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsDescriptionProperty, text);
}

HRESULT CICProjectWorkflowTransition::get_IconIndex(LONG* index) {
  return KsGetPartLong(*this, kNotBound, kIdsIconIndexProperty, index);
}

HRESULT CICProjectWorkflowTransition::put_IconIndex(LONG index) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsIconIndexProperty, index);
}

HRESULT CICProjectWorkflowTransition::get_EquivalenceType(LONG* type) {
  return KsGetPartLong(*this, kNotBound, kIdsEquivalenceTypeProperty, type);
}

HRESULT CICProjectWorkflowTransition::put_EquivalenceType(LONG type) { return PutEquivalenceType(type); }

HRESULT CICProjectWorkflowTransition::get_EquivalenceTag(BSTR* tag) {
  return KsGetPartString(*this, kNotBound, kIdsEquivalenceTagProperty, tag);
}

HRESULT CICProjectWorkflowTransition::put_EquivalenceTag(BSTR tag) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsEquivalenceTagProperty, tag);
}

HRESULT CICProjectWorkflowTransition::get_EvalFilterConditions(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsEvalFilterConditionsProperty, value);
}

HRESULT CICProjectWorkflowTransition::put_EvalFilterConditions(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsEvalFilterConditionsProperty, value);
}

HRESULT CICProjectWorkflowTransition::get_SyncLocalWorkspace(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsSyncLocalWorkspaceProperty, value);
}

HRESULT CICProjectWorkflowTransition::put_SyncLocalWorkspace(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsSyncLocalWorkspaceProperty, value);
}

// ---- What the project's documents are to get

bool CICProjectWorkflowTransition::IsDocumentAction(LONG status) {
  // Revoke, Released, Under Change, Quick Change, Unchanged, and the configurable workflow's start.
  return status == 0 || status == 1 || status == 16 || status == 512 || status == 1024 || status == 4112;
}

HRESULT CICProjectWorkflowTransition::SetDocumentAction(LONG status, BSTR toDoPerson) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (!IsDocumentAction(status)) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutPropertyLong(kIdsDocumentWFStateProperty, status);
  if (FAILED(hr)) return hr;
  hr = PutPropertyString(kIdsAssignToDoPersonProperty, toDoPerson ? toDoPerson : u"");
  // The status and its person go together: a status stored without its person is not kept.
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CICProjectWorkflowTransition::get_DocumentWFState(LONG* status) {
  return KsGetPartLong(*this, kNotBound, kIdsDocumentWFStateProperty, status);
}

HRESULT CICProjectWorkflowTransition::get_AssignToDoPerson(BSTR* person) {
  return KsGetPartString(*this, kNotBound, kIdsAssignToDoPersonProperty, person);
}

}  // namespace edm
