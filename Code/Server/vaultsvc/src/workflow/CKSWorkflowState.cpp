#include "CKSWorkflowState.h"

#include "CICWorkflowPropAssignments.h"
#include "edm/KsEdmStrings.h"
#include "privileges/KsConfigurationChange.h"
#include "KsWorkflowGraph.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowPartNames.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

#include <new>

namespace edm {

namespace {

// A state is part of its workflow definition, the vault's configuration: every write of it needs the right
// to change the configuration, as the definition itself does (KsCheckConfigurationWrite). kNotBound: its error
// while the state is not bound.
constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWSTATENOTINITIALIZED;

}  // namespace

CKSWorkflowState::CKSWorkflowState(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsStatePropertySet), module) {
  InitModelClass(IID_IKSWorkflowState, static_cast<IKSWorkflowState*>(this));
}

CKSWorkflowState::~CKSWorkflowState() = default;

void* CKSWorkflowState::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkflowState) {
    return static_cast<IKSWorkflowState*>(this);
  }
  if (iid == IID_IKSPropertySource) return static_cast<IKSPropertySource*>(this);
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  // The list counts its references on the state, so it is handed out as a part of it.
  if (iid == IID_IICWorkflowPropAssignments && assignments_.Get()) {
    return static_cast<IICWorkflowPropAssignments*>(assignments_.Get());
  }
  return CKSEDMBase::GetInterface(iid);
}

bool CKSWorkflowState::IsValidManagerOption(LONG option) {
  return option == 0 || option == 1 || option == 2 || option == 4 || option == 5 || option == 6;
}

HRESULT CKSWorkflowState::CreateInstanceDirect(IUnknown* module, IKSWorkflowState** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkflowState(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkflowState::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* definition,
                                    const OLECHAR* name, LONG type, IKSWorkflowState** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkflowState> made;
  made.Attach(new (std::nothrow) CKSWorkflowState(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = KsInitializeNewState(creator, *made, kKsDocumentWorkflowGraph, newObject, definition, name, type);
  if (FAILED(hr)) return hr;
  *out = static_cast<IKSWorkflowState*>(made.Detach());
  return S_OK;
}

HRESULT CKSWorkflowState::IsOutgoingTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition,
                                               bool* linked) {
  return KsIsLinked(wrapper, state, transition, kKsTransitionSourceLink, linked);
}

HRESULT CKSWorkflowState::IsConsensusTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition,
                                                bool* linked) {
  return KsIsLinked(wrapper, state, transition, kKsConsensusTransitionLink, linked);
}

HRESULT CKSWorkflowState::InitializeObject(IUnknown* section, IUnknown* object) {
  HRESULT hr = InitPersist(section, object);
  if (FAILED(hr)) return hr;
  return KsBindEmbeddedList(*this,
                            assignments_.Replace(new (std::nothrow) CICWorkflowPropAssignments(
                                static_cast<IKSWorkflowState*>(this), Module())),
                            section, object);
}

HRESULT CKSWorkflowState::GetClassID(BSTR* text) { return KsGetPartClassId(*this, CLSID_KSWorkflowState, text); }

// ---- Names

HRESULT CKSWorkflowState::get_Name(BSTR* name) {
  return KsGetPartName(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, name);
}

HRESULT CKSWorkflowState::put_Name(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartName(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, kKsStateDefinitionLink,
                       KSEDM_E_WORKFLOWSTATEALREADYEXISTS, name);
}

HRESULT CKSWorkflowState::get_DisplayName(BSTR* name) {
  return KsGetPartDisplayName(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, name);
}

HRESULT CKSWorkflowState::put_DisplayName(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartDisplayName(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, kKsStateDefinitionLink,
                              KSEDM_E_WORKFLOWSTATEALREADYEXISTS, name);
}

HRESULT CKSWorkflowState::get_ID(BSTR* id) { return KsGetPartId(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, id); }

HRESULT CKSWorkflowState::MakeUniqueTransitionName(BSTR name, BSTR* unique) {
  if (!unique) return Error().Raise(E_POINTER);
  *unique = nullptr;
  if (!Bound()) return NotBound();
  return KsMakeUniqueTransitionName(*this, kKsDocumentWorkflowGraph, name, unique);
}

// ---- Links

HRESULT CKSWorkflowState::get_ConsensusTransition(IKSWorkflowTransition** transition) {
  if (!transition) return Error().Raise(E_POINTER);
  *transition = nullptr;
  if (!Bound()) return NotBound();
  return KsGetConsensusTransition(*this, IID_IKSWorkflowTransition, reinterpret_cast<void**>(transition));
}

HRESULT CKSWorkflowState::putref_ConsensusTransition(IKSWorkflowTransition* transition) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutConsensusTransition(*this, transition);
}

HRESULT CKSWorkflowState::get_WorkflowDef(IDispatch** definition) {
  return KsGetPartDefinition(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, kKsStateDefinitionLink, IID_IKSWorkflowDef,
                             definition);
}

HRESULT CKSWorkflowState::get_Transitions(LONG direction, IDispatch** transitions) {
  if (!transitions) return Error().Raise(E_POINTER);
  *transitions = nullptr;
  if (!Bound()) return NotBound();
  return KsGetStateTransitions(*this, kKsDocumentWorkflowGraph, direction, transitions);
}

}  // namespace edm
