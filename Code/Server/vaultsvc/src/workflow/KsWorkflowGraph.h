// What workflow definitions and project workflow definitions share: a graph of states (one initial and one end
// state at most) and transitions between them, held over link classes of the graph's kind. A kind names those
// link classes, the interfaces the graph's objects are handed out as, and the texts of their class and
// property-set names; the functions here work on a definition, state or transition of either kind, given as its
// bound wrapper. Failures are raised on that wrapper's error object (the object layer's taken over) and returned.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsModelIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsWorkflowIds.h"
#include "KsWorkflowPropertySource.h"
#include "privileges/KsConfigurationChange.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>
#include <vaultsvc/KsWorkflow.h>

struct IKSEventSinkHost;
struct IKSTableViewCollection;

namespace edm {

struct KsWorkflowGraphKind {
  GUID stateLink;              // definition to its states
  GUID transitionLink;         // definition to its transitions
  GUID sourceLink;             // state to the transitions that leave it
  GUID targetLink;             // transition to its target state
  IID stateIid;                // what states, transitions and the definition are handed out as
  IID transitionIid;
  IID definitionIid;
  UINT stateClass;             // string ids of the class and property-set names
  UINT statePropertySet;
  UINT transitionClass;
  UINT transitionPropertySet;
  const OLECHAR* stateTypePath;  // a state's type as its object keeps it
  KsWorkflowSubject subject;     // what moves through the graph; its conditions test that
};

// Documents move through workflow definitions, project folders through project workflow definitions.
inline constexpr KsWorkflowGraphKind kKsDocumentWorkflowGraph = {
    kKsStateDefinitionLink, kKsTransitionDefinitionLink, kKsTransitionSourceLink, kKsTransitionTargetLink,
    IID_IKSWorkflowState, IID_IKSWorkflowTransition, IID_IKSWorkflowDef, kIdsStateClass, kIdsStatePropertySet,
    kIdsTransitionClass, kIdsTransitionPropertySet, kStateTypePath, KsWorkflowSubject::kDocuments};
inline constexpr KsWorkflowGraphKind kKsProjectWorkflowGraph = {
    kKsProjectStateDefinitionLink, kKsProjectTransitionDefinitionLink, kKsProjectTransitionSourceLink,
    kKsProjectTransitionTargetLink, IID_IICProjectWorkflowState, IID_IICProjectWorkflowTransition,
    IID_IICProjectWorkflowDef, kIdsProjectStateClass, kIdsProjectStatePropertySet, kIdsProjectTransitionClass,
    kIdsProjectTransitionPropertySet, kProjectStateTypePath, KsWorkflowSubject::kFolders};

// ---- The definition

// S_OK when a new state of type may join the definition: E_INVALIDARG for a type other than 0-2,
// KSEDM_E_ONLYONEWORKFLOWBEGINSTATEALLOWED / ...ENDSTATEALLOWED when the definition has one of that type.
HRESULT KsCheckNewStateType(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, LONG type);
// S_OK when a transition may lead from source to target (states of any face): E_INVALIDARG for a missing state,
// a state of another definition, a transition into the initial state, out of the end state or from the initial
// state straight to the end.
HRESULT KsCheckNewTransitionEnds(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, IUnknown* source,
                                 IUnknown* target);
// The definition's initial state as the kind's state interface (KSOM_E_OBJECTNOTFOUND when it has none).
HRESULT KsFindInitialState(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, void** state);
// Whether state (any face) is one of the definition's.
HRESULT KsContainsState(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, IUnknown* state, bool* contained);
// The live collection of the states (states true) or transitions, its events told to sink with tag.
HRESULT KsGraphCollection(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, bool states,
                          IKSEventSinkHost* sink, LONG tag, IKSTableViewCollection** out);
// Links object below the definition over link, announced (live collections see it).
HRESULT KsLinkBelowDefinition(CKSEDMBase& definition, IKSObject* object, REFGUID link);
// A transition (any face) taken out of the definition also leaves its source state.
HRESULT KsDetachFromSourceState(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, IUnknown* transition);
// Takes the transitions leading into state and then those leaving it out of the definition, each leaving its
// source state too, before the state itself goes. The first failure revokes the section's transaction, so that
// no state is left with only some of its transitions.
HRESULT KsRemoveStateTransitions(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, IKSObject* state);
// The client editor's data kept on the definition, read and written unchanged; writing it is a change of the
// configuration (KsCheckConfigurationChange first).
HRESULT KsGetEditorData(CKSEDMBase& definition, VARIANT* data);
HRESULT KsPutEditorData(CKSEDMBase& definition, const VARIANT& data);

// A new state of the definition (made by State::CreateNew, then linked below it), as Face into *out (cleared
// by the caller). The caller's right to change the configuration is checked first (the definition is the vault's
// configuration), then the type; a failure once the state's object exists revokes the section's transaction, so
// that no state is left outside its definition.
template <class State, class Face>
HRESULT KsNewGraphState(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, BSTR name, LONG type, Face** out) {
  HRESULT hr = KsCheckConfigurationChange(definition);
  if (SUCCEEDED(hr)) hr = KsCheckNewStateType(definition, kind, type);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = KsCreateObjectOfClass(definition, kind.stateClass, &object);
  ComPtr<Face> made;
  if (SUCCEEDED(hr)) {
    hr = State::CreateNew(definition.Error(), definition.Module(), object.Get(), definition.PersistentObject(), name,
                          type, &made);
  }
  if (SUCCEEDED(hr)) hr = KsLinkBelowDefinition(definition, object.Get(), kind.stateLink);
  if (SUCCEEDED(hr)) *out = made.Detach();
  if (FAILED(hr) && object) definition.GetSection()->Abort();
  return hr;
}

// A new transition of the definition from source to target, made by Transition::CreateNew and linked below the
// definition, as Face into *out (cleared by the caller). As for states, the caller's right to change the
// configuration and then the ends are checked first, and a failure once the transition's object exists revokes the
// section's transaction.
template <class Transition, class Face>
HRESULT KsNewGraphTransition(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, BSTR name, IUnknown* source,
                             IUnknown* target, Face** out) {
  HRESULT hr = KsCheckConfigurationChange(definition);
  if (SUCCEEDED(hr)) hr = KsCheckNewTransitionEnds(definition, kind, source, target);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = KsCreateObjectOfClass(definition, kind.transitionClass, &object);
  ComPtr<Face> made;
  if (SUCCEEDED(hr)) {
    hr = Transition::CreateNew(definition.Error(), definition.Module(), object.Get(), definition.PersistentObject(),
                               name, source, target, &made);
  }
  if (SUCCEEDED(hr)) hr = KsLinkBelowDefinition(definition, object.Get(), kind.transitionLink);
  if (SUCCEEDED(hr)) *out = made.Detach();
  if (FAILED(hr) && object) definition.GetSection()->Abort();
  return hr;
}

// ---- States and transitions

// The type of state (any face); a state whose type was never written is ordinary.
HRESULT KsStateTypeOf(CKSEDMBase& wrapper, const KsWorkflowGraphKind& kind, IUnknown* state, LONG* type);
// Whether parent (any face) holds child (any face) over link.
HRESULT KsIsLinked(CKSEDMBase& wrapper, IUnknown* parent, IUnknown* child, REFGUID link, bool* linked);
// The state's consensus transition asked for iid (S_OK and null when it has none); replacing it (null: none).
HRESULT KsGetConsensusTransition(CKSEDMBase& state, REFIID iid, void** transition);
HRESULT KsPutConsensusTransition(CKSEDMBase& state, IUnknown* transition);
// The transitions leaving the state (direction 0) or leading into it (1; another: E_INVALIDARG) as a table view.
HRESULT KsGetStateTransitions(CKSEDMBase& state, const KsWorkflowGraphKind& kind, LONG direction,
                              IDispatch** transitions);
// A display name made from name (non-empty, else E_INVALIDARG) that no transition leaving the state bears.
HRESULT KsMakeUniqueTransitionName(CKSEDMBase& state, const KsWorkflowGraphKind& kind, BSTR name, BSTR* unique);

// Makes the wrapper of a new state: binds made to newObject, names it among definition's states and stores its
// type. A failure is copied into creator and returned.
HRESULT KsInitializeNewState(CKSError& creator, CKSEDMBase& made, const KsWorkflowGraphKind& kind, IUnknown* newObject,
                             IUnknown* definition, const OLECHAR* name, LONG type);

}  // namespace edm
