// The graph of a workflow definition: its states and transitions, made, handed out and watched.
#include "CKSWorkflowDef.h"

#include "CKSWorkflowState.h"
#include "CKSWorkflowTransition.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "workflow/KsObjectsInState.h"
#include "KsWorkflowGraph.h"
#include "workflow/KsWorkflowObjects.h"

#include <objsrv/KsomTableView.h>

#include <vector>

namespace edm {

HRESULT CKSWorkflowDef::GetInitialState(IKSWorkflowState** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  return KsFindInitialState(*this, kKsDocumentWorkflowGraph, reinterpret_cast<void**>(state));
}

HRESULT CKSWorkflowDef::ContainsState(IUnknown* state, bool* contained) {
  if (!contained) return Error().Raise(E_POINTER);
  *contained = false;
  if (!Bound()) return NotBound();
  return KsContainsState(*this, kKsDocumentWorkflowGraph, state, contained);
}

// ---- States

HRESULT CKSWorkflowDef::get_States(IKSTableViewCollection** states) {
  if (!states) return Error().Raise(E_POINTER);
  *states = nullptr;
  if (!Bound()) return NotBound();
  return KsGraphCollection(*this, kKsDocumentWorkflowGraph, true, this, kStatesTag, states);
}

HRESULT CKSWorkflowDef::NewState(BSTR name, LONG type, IKSWorkflowState** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  return KsNewGraphState<CKSWorkflowState>(*this, kKsDocumentWorkflowGraph, name, type, state);
}

HRESULT CKSWorkflowDef::GetState(BSTR id, IKSWorkflowState** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  // Only this definition's states: another definition's state is changed through its own definition.
  return KsOpenOwnedObject(*this, id, kKsStateDefinitionLink, IID_IKSWorkflowState, reinterpret_cast<void**>(state));
}

// ---- Transitions

HRESULT CKSWorkflowDef::get_Transitions(IKSTableViewCollection** transitions) {
  if (!transitions) return Error().Raise(E_POINTER);
  *transitions = nullptr;
  if (!Bound()) return NotBound();
  return KsGraphCollection(*this, kKsDocumentWorkflowGraph, false, this, kTransitionsTag, transitions);
}

HRESULT CKSWorkflowDef::NewTransition(BSTR name, IKSWorkflowState* source, IKSWorkflowState* target,
                                      IKSWorkflowTransition** transition) {
  if (!transition) return Error().Raise(E_POINTER);
  *transition = nullptr;
  if (!Bound()) return NotBound();
  return KsNewGraphTransition<CKSWorkflowTransition>(*this, kKsDocumentWorkflowGraph, name, source, target,
                                                     transition);
}

HRESULT CKSWorkflowDef::GetTransition(BSTR id, IKSWorkflowTransition** transition) {
  if (!transition) return Error().Raise(E_POINTER);
  *transition = nullptr;
  if (!Bound()) return NotBound();
  return KsOpenOwnedObject(*this, id, kKsTransitionDefinitionLink, IID_IKSWorkflowTransition,
                           reinterpret_cast<void**>(transition));
}

// ---- The collections' events

HRESULT CKSWorkflowDef::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSWorkflowDef::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  if (tag == kTransitionsTag) return S_OK;
  if (tag != kStatesTag || !item) return Error().Raise(E_UNEXPECTED);
  return AllowStateRemoval(*item, allowed);
}

HRESULT CKSWorkflowDef::AllowStateRemoval(const VARIANT& item, VARIANT_BOOL* allowed) {
  ComPtr<IInternalKSObject> internal;
  HRESULT hr = GetInternalObjectOfVariant(&item, &internal);
  ComPtr<IKSObject> state;
  if (SUCCEEDED(hr)) hr = Error().Ask(internal.Get(), IID_IKSObject, state.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return Error().Raise(E_UNEXPECTED);
  bool used = false;
  hr = IsStateInUse(state.Get(), &used);
  if (FAILED(hr)) return hr;
  if (used) {
    *allowed = VARIANT_FALSE;
    return Error().Raise(KSEDM_E_CANNOTREMOVEWORKFLOWSTATE);
  }
  hr = KsRemoveStateTransitions(*this, kKsDocumentWorkflowGraph, state.Get());
  if (SUCCEEDED(hr)) hr = UnlinkPrivileges(state.Get());
  return hr;
}

HRESULT CKSWorkflowDef::IsStateInUse(IKSObject* state, bool* used) {
  LONG count = 0;
  HRESULT hr = KsCountObjectsInState(Error(), GetSection(), state, &count);
  if (FAILED(hr)) return hr;
  if (count == 0) {
    hr = state->GetParentCount(kKsDocumentTypeStateLink, &count);
    if (FAILED(hr)) return Error().TakeOver(hr, state);
  }
  *used = count > 0;
  return S_OK;
}

HRESULT CKSWorkflowDef::UnlinkPrivileges(IKSObject* state) {
  std::vector<GUID> privileges;
  HRESULT hr = KsLinkedIds(Error(), state, kKsRoleGrantLink, false, &privileges);
  for (size_t i = 0; SUCCEEDED(hr) && i < privileges.size(); ++i) {
    hr = state->RemoveChildByID(privileges[i], kKsRoleGrantLink);
    if (FAILED(hr)) hr = Error().TakeOver(hr, state);
  }
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CKSWorkflowDef::ItemRemoved(LONG tag, REFIID, IUnknown* item) {
  if (tag == kStatesTag) return S_OK;
  if (tag != kTransitionsTag) return Error().Raise(E_UNEXPECTED);
  return KsDetachFromSourceState(*this, kKsDocumentWorkflowGraph, item);
}

}  // namespace edm
