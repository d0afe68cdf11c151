#include "CICProjectWorkflowState.h"

#include "CICWorkflowPropAssignments.h"
#include "CKSWorkflowState.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsPartProperties.h"
#include "workflow/KsProjectFolderQueries.h"
#include "KsWorkflowGraph.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowPartNames.h"

#include <Com/ComBase.h>

#include <new>

namespace edm {

namespace {

// A state is part of its project workflow definition, the vault's configuration: every write of it needs the
// right to change the configuration, as the definition itself does (KsCheckConfigurationWrite). kNotBound: its
// error while the state is not bound.
constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWSTATENOTINITIALIZED;

}  // namespace

CICProjectWorkflowState::CICProjectWorkflowState(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsProjectStatePropertySet), module) {
  InitModelClass(IID_IICProjectWorkflowState, static_cast<IICProjectWorkflowState*>(this));
}

CICProjectWorkflowState::~CICProjectWorkflowState() = default;

void* CICProjectWorkflowState::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IICProjectWorkflowState) {
    return static_cast<IICProjectWorkflowState*>(this);
  }
  if (iid == IID_IKSPropertySource) return static_cast<IKSPropertySource*>(this);
  // The list counts its references on the state, so it is handed out as a part of it.
  if (iid == IID_IICWorkflowPropAssignments && assignments_.Get()) {
    return static_cast<IICWorkflowPropAssignments*>(assignments_.Get());
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CICProjectWorkflowState::CreateInstanceDirect(IUnknown* module, IICProjectWorkflowState** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CICProjectWorkflowState(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CICProjectWorkflowState::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                           IUnknown* definition, const OLECHAR* name, LONG type,
                                           IICProjectWorkflowState** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CICProjectWorkflowState> made;
  made.Attach(new (std::nothrow) CICProjectWorkflowState(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = KsInitializeNewState(creator, *made, kKsProjectWorkflowGraph, newObject, definition, name, type);
  if (FAILED(hr)) return hr;
  *out = static_cast<IICProjectWorkflowState*>(made.Detach());
  return S_OK;
}

HRESULT CICProjectWorkflowState::IsOutgoingTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition,
                                                      bool* linked) {
  return KsIsLinked(wrapper, state, transition, kKsProjectTransitionSourceLink, linked);
}

HRESULT CICProjectWorkflowState::IsConsensusTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition,
                                                       bool* linked) {
  return KsIsLinked(wrapper, state, transition, kKsConsensusTransitionLink, linked);
}

HRESULT CICProjectWorkflowState::CountFoldersInState(CKSEDMBase& wrapper, IUnknown* state, LONG* count) {
  *count = 0;
  ComPtr<IKSObjectQuery> folders;
  HRESULT hr = KsQueryFoldersHolding(wrapper, kKsWorkflowStateItem, state, &folders);
  if (FAILED(hr)) return hr;
  hr = folders->get_Count(count);
  return FAILED(hr) ? wrapper.Error().TakeOver(hr, folders.Get()) : S_OK;
}

HRESULT CICProjectWorkflowState::InitializeObject(IUnknown* section, IUnknown* object) {
  HRESULT hr = InitPersist(section, object);
  if (FAILED(hr)) return hr;
  return KsBindEmbeddedList(*this,
                            assignments_.Replace(new (std::nothrow) CICWorkflowPropAssignments(
                                static_cast<IICProjectWorkflowState*>(this), Module())),
                            section, object);
}

HRESULT CICProjectWorkflowState::GetPropertyDefs(IDispatch** definitions) {
  return KsGetWorkflowPropertyDefs(*this, kNotBound, KsWorkflowSubject::kFolders, definitions);
}

HRESULT CICProjectWorkflowState::GetClassID(BSTR* text) {
  return KsGetPartClassId(*this, CLSID_ICProjectWorkflowState, text);
}

// ---- Names and links

HRESULT CICProjectWorkflowState::get_Name(BSTR* name) { return KsGetPartName(*this, kNotBound, name); }

HRESULT CICProjectWorkflowState::put_Name(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartName(*this, kNotBound, kKsProjectStateDefinitionLink, KSEDM_E_WORKFLOWSTATEALREADYEXISTS, name);
}

HRESULT CICProjectWorkflowState::get_DisplayName(BSTR* name) { return KsGetPartDisplayName(*this, kNotBound, name); }

HRESULT CICProjectWorkflowState::put_DisplayName(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartDisplayName(*this, kNotBound, kKsProjectStateDefinitionLink, KSEDM_E_WORKFLOWSTATEALREADYEXISTS,
                              name);
}

HRESULT CICProjectWorkflowState::get_ID(BSTR* id) { return KsGetPartId(*this, kNotBound, id); }

HRESULT CICProjectWorkflowState::MakeUniqueTransitionName(BSTR name, BSTR* unique) {
  if (!unique) return Error().Raise(E_POINTER);
  *unique = nullptr;
  if (!Bound()) return NotBound();
  return KsMakeUniqueTransitionName(*this, kKsProjectWorkflowGraph, name, unique);
}

HRESULT CICProjectWorkflowState::get_ConsensusTransition(IICProjectWorkflowTransition** transition) {
  if (!transition) return Error().Raise(E_POINTER);
  *transition = nullptr;
  if (!Bound()) return NotBound();
  return KsGetConsensusTransition(*this, IID_IICProjectWorkflowTransition, reinterpret_cast<void**>(transition));
}

HRESULT CICProjectWorkflowState::putref_ConsensusTransition(IICProjectWorkflowTransition* transition) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutConsensusTransition(*this, transition);
}

HRESULT CICProjectWorkflowState::get_WorkflowDef(IDispatch** definition) {
  return KsGetPartDefinition(*this, kNotBound, kKsProjectStateDefinitionLink, IID_IICProjectWorkflowDef, definition);
}

HRESULT CICProjectWorkflowState::get_Transitions(LONG direction, IDispatch** transitions) {
  if (!transitions) return Error().Raise(E_POINTER);
  *transitions = nullptr;
  if (!Bound()) return NotBound();
  return KsGetStateTransitions(*this, kKsProjectWorkflowGraph, direction, transitions);
}

// ---- Settings

HRESULT CICProjectWorkflowState::get_Description(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsStateDescriptionProperty, text);
}

HRESULT CICProjectWorkflowState::put_Description(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsStateDescriptionProperty, text);
}

HRESULT CICProjectWorkflowState::get_Color(LONG* color) {
  return KsGetPartLong(*this, kNotBound, kIdsColorProperty, color);
}

HRESULT CICProjectWorkflowState::put_Color(LONG color) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsColorProperty, color);
}

HRESULT CICProjectWorkflowState::get_Type(LONG* type) {
  return KsGetPartLong(*this, kNotBound, kIdsTypeProperty, type);
}

HRESULT CICProjectWorkflowState::get_ManagerAndToDoPersonOption(LONG* option) {
  return KsGetPartLong(*this, kNotBound, kIdsManagerOptionProperty, option);
}

HRESULT CICProjectWorkflowState::put_ManagerAndToDoPersonOption(LONG option) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (!CKSWorkflowState::IsValidManagerOption(option)) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsManagerOptionProperty, option);
}

HRESULT CICProjectWorkflowState::get_AllowMultipleManagers(VARIANT_BOOL* value) {
  // The pointer is tested before the binding, as for every getter here, but with E_POINTER.
  if (!value) return Error().Raise(E_POINTER);
  return KsGetPartBool(*this, kNotBound, kIdsAllowMultipleManagersProperty, value);
}

HRESULT CICProjectWorkflowState::put_AllowMultipleManagers(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsAllowMultipleManagersProperty, value);
}

HRESULT CICProjectWorkflowState::get_ProjStatusText(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsProjStatusTextProperty, text);
}

HRESULT CICProjectWorkflowState::put_ProjStatusText(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsProjStatusTextProperty, text);
}

HRESULT CICProjectWorkflowState::get_ProjToDoAction(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsProjToDoActionProperty, text);
}

HRESULT CICProjectWorkflowState::put_ProjToDoAction(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsProjToDoActionProperty, text);
}

}  // namespace edm
