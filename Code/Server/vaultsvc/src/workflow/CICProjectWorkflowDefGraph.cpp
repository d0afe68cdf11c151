// The graph of a project workflow definition: its states and transitions, made, handed out and watched.
#include "CICProjectWorkflowDef.h"

#include "CICProjectWorkflowState.h"
#include "CICProjectWorkflowTransition.h"
#include "KsWorkflowGraph.h"
#include "workflow/KsWorkflowObjects.h"

#include <objsrv/KsomTableView.h>


namespace edm {

HRESULT CICProjectWorkflowDef::GetInitialState(IICProjectWorkflowState** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  return KsFindInitialState(*this, kKsProjectWorkflowGraph, reinterpret_cast<void**>(state));
}

HRESULT CICProjectWorkflowDef::ContainsState(IUnknown* state, bool* contained) {
  if (!contained) return Error().Raise(E_POINTER);
  *contained = false;
  if (!Bound()) return NotBound();
  return KsContainsState(*this, kKsProjectWorkflowGraph, state, contained);
}

// ---- States

HRESULT CICProjectWorkflowDef::get_States(IKSTableViewCollection** states) {
  if (!states) return Error().Raise(E_POINTER);
  *states = nullptr;
  if (!Bound()) return NotBound();
  return KsGraphCollection(*this, kKsProjectWorkflowGraph, true, this, kStatesTag, states);
}

HRESULT CICProjectWorkflowDef::NewState(BSTR name, LONG type, IICProjectWorkflowState** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  return KsNewGraphState<CICProjectWorkflowState>(*this, kKsProjectWorkflowGraph, name, type, state);
}

HRESULT CICProjectWorkflowDef::GetState(BSTR id, IICProjectWorkflowState** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  // Only this definition's states: another definition's state is changed through its own definition.
  return KsOpenOwnedObject(*this, id, kKsProjectStateDefinitionLink, IID_IICProjectWorkflowState,
                           reinterpret_cast<void**>(state));
}

// ---- Transitions

HRESULT CICProjectWorkflowDef::get_Transitions(IKSTableViewCollection** transitions) {
  if (!transitions) return Error().Raise(E_POINTER);
  *transitions = nullptr;
  if (!Bound()) return NotBound();
  return KsGraphCollection(*this, kKsProjectWorkflowGraph, false, this, kTransitionsTag, transitions);
}

HRESULT CICProjectWorkflowDef::NewTransition(BSTR name, IICProjectWorkflowState* source,
                                             IICProjectWorkflowState* target,
                                             IICProjectWorkflowTransition** transition) {
  if (!transition) return Error().Raise(E_POINTER);
  *transition = nullptr;
  if (!Bound()) return NotBound();
  return KsNewGraphTransition<CICProjectWorkflowTransition>(*this, kKsProjectWorkflowGraph, name, source, target,
                                                            transition);
}

HRESULT CICProjectWorkflowDef::GetTransition(BSTR id, IICProjectWorkflowTransition** transition) {
  if (!transition) return Error().Raise(E_POINTER);
  *transition = nullptr;
  if (!Bound()) return NotBound();
  return KsOpenOwnedObject(*this, id, kKsProjectTransitionDefinitionLink, IID_IICProjectWorkflowTransition,
                           reinterpret_cast<void**>(transition));
}

// ---- The collections' events

HRESULT CICProjectWorkflowDef::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CICProjectWorkflowDef::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  if (tag == kTransitionsTag) return S_OK;
  if (tag != kStatesTag || !item) return Error().Raise(E_UNEXPECTED);
  return AllowStateRemoval(*item, allowed);
}

HRESULT CICProjectWorkflowDef::AllowStateRemoval(const VARIANT& item, VARIANT_BOOL* allowed) {
  *allowed = VARIANT_FALSE;
  ComPtr<IInternalKSObject> state;
  HRESULT hr = GetInternalObjectOfVariant(&item, &state);
  if (FAILED(hr)) return hr;
  LONG standing = 0;
  hr = CICProjectWorkflowState::CountFoldersInState(*this, state.Get(), &standing);
  if (FAILED(hr)) return hr;
  if (standing > 0) return Error().Raise(KSEDM_E_CANNOTREMOVEWORKFLOWSTATE);
  ComPtr<IKSObject> object;
  hr = Error().Ask(state.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = KsRemoveStateTransitions(*this, kKsProjectWorkflowGraph, object.Get());
  if (FAILED(hr)) return hr;
  *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CICProjectWorkflowDef::ItemRemoved(LONG tag, REFIID, IUnknown* item) {
  if (tag == kStatesTag) return S_OK;
  if (tag != kTransitionsTag) return Error().Raise(E_UNEXPECTED);
  return KsDetachFromSourceState(*this, kKsProjectWorkflowGraph, item);
}

}  // namespace edm
