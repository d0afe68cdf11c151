// The checks that keep work-area templates usable: a complete state machine (Validate) and a template hierarchy
// whose history settings agree. Both walk sets of the store (steps over the link indexes, unions, differences,
// filters on a property, counts): each round costs a fixed number of store queries, and the number of rounds is
// bounded by the depth of the graph, since every round must grow the set or the walk ends.
#include "CKSWorkPackageTemplate.h"

#include "KsModelIds.h"
#include "worktemplate/KsWorkTemplateIds.h"
#include "worktemplate/KsWorkTemplateQueries.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>

#include <vector>

namespace edm {

namespace {

// The store flags of the steps: the state machine's links are read as the query's context sees them, the
// hierarchy's as the store holds them.
constexpr LONG kMachineFlag = 0;
constexpr LONG kHierarchyFlag = 1;

// The display name of object for a message, "?" when it cannot be read.
BStr NameForMessage(CKSEDMBase& wrapper, IKSObject* object) {
  BStr name;
  if (FAILED(object->GetDisplayName(&name)) || !name.Get()) {
    wrapper.Error().ClearErrorInfo();
    return BStr(u"?");
  }
  return name;
}

HRESULT KindOf(CKSEDMBase& wrapper, IKSObject* state, LONG* kind) {
  *kind = 0;
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = wrapper.Error().Ask(state, IID_IKSExtendedObject, extended.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VariantValue value;
  hr = extended->GetAttribute(BStr(kStateKindPath), value.Ptr());
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, state);
  if (value.Type() == VT_I4) *kind = value.Get().lVal;
  return S_OK;
}

// One pass of the hierarchy walk from a set: down, the templates allowed in the states of the set's templates;
// up, the templates owning the states that allow the set's templates. From a state the first pass takes only the
// second step.
HRESULT HierarchyPass(CKSEDMBase& wrapper, const KsQuery& set, bool fromState, bool down, KsQuery& out) {
  KsQuery states = set;
  HRESULT hr = S_OK;
  if (down) {
    if (!fromState) hr = KsStepDown(wrapper, set, kKsLinkWorkPackageStates, kHierarchyFlag, states);
    if (SUCCEEDED(hr)) hr = KsStepDown(wrapper, states, kKsLinkStateSubTemplates, kHierarchyFlag, out);
    return hr;
  }
  if (!fromState) hr = KsStepUp(wrapper, set, kKsLinkStateSubTemplates, kHierarchyFlag, states);
  if (SUCCEEDED(hr)) hr = KsStepUp(wrapper, states, kKsLinkWorkPackageStates, kHierarchyFlag, out);
  return hr;
}

}  // namespace

HRESULT CKSWorkPackageTemplate::Validate() {
  return Error().Guard([&] {
    if (!Bound()) return NotBound();
    HRESULT hr = ValidateStates();
    return SUCCEEDED(hr) ? ValidateTransitions() : hr;
  });
}

HRESULT CKSWorkPackageTemplate::ValidateStates() {
  std::vector<ComPtr<IKSObject>> states;
  HRESULT hr = KsLinkedObjects(*this, PersistentObject(), kKsLinkWorkPackageStates, false, states);
  if (FAILED(hr)) return hr;
  bool initial = false, end = false;
  for (const ComPtr<IKSObject>& state : states) {
    LONG kind = 0;
    if (FAILED(hr = KindOf(*this, state.Get(), &kind))) return hr;
    switch (kind) {
      case kInitialState:
        initial = true;
        break;
      case kIntermediateState:
        hr = CheckStateLinks(state.Get(), true);
        if (SUCCEEDED(hr)) hr = CheckStateLinks(state.Get(), false);
        break;
      case kEndState:
        end = true;
        hr = CheckStateLinks(state.Get(), false);
        break;
      default:
        hr = Error().Raise(E_UNEXPECTED);
    }
    if (FAILED(hr)) return hr;
  }
  if (!initial) hr = Error().Raise(KSEDM_E_NOINITIALWORKPACKAGESTATEASSIGNED);
  if (states.size() > 1 && !end) {
    // Both missing: the end state's failure, the initial state's message kept after it.
    Error().Raise(KSEDM_E_NOENDWORKPACKAGESTATEASSIGNED, FAILED(hr) ? 1 : 0);
    return KSEDM_E_NOENDWORKPACKAGESTATEASSIGNED;
  }
  if (FAILED(hr)) return hr;
  KsQuery own, all;
  if (FAILED(hr = KsQueryOfObject(*this, PersistentObject(), own))) return hr;
  if (FAILED(hr = KsStepDown(*this, own, kKsLinkWorkPackageStates, kMachineFlag, all))) return hr;
  hr = CheckReachability(all, true);
  if (SUCCEEDED(hr) && states.size() > 1) hr = CheckReachability(all, false);
  return hr;
}

// A state reached (incoming) or left (outgoing) only by transitions from or to itself counts as unlinked.
HRESULT CKSWorkPackageTemplate::CheckStateLinks(IKSObject* state, bool outgoing) {
  KsQuery self, transitions, ends, others;
  HRESULT hr = KsQueryOfObject(*this, state, self);
  if (SUCCEEDED(hr)) {
    hr = outgoing ? KsStepDown(*this, self, kKsLinkStateTransitions, kMachineFlag, transitions)
                  : KsStepUp(*this, self, kKsLinkTransitionTargetState, kMachineFlag, transitions);
  }
  if (SUCCEEDED(hr)) {
    hr = outgoing ? KsStepDown(*this, transitions, kKsLinkTransitionTargetState, kMachineFlag, ends)
                  : KsStepUp(*this, transitions, kKsLinkStateTransitions, kMachineFlag, ends);
  }
  if (SUCCEEDED(hr)) hr = KsSubtract(*this, ends, self, others);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = KsCountOf(*this, others, &count);
  if (FAILED(hr) || count) return hr;
  return Error().Raise(outgoing ? KSEDM_E_NOOUTGOINGTRANSITIONFOUND : KSEDM_E_NOINCOMINGTRANSITIONFOUND, 0,
                       NameForMessage(*this, state).Get());
}

// Forward from the initial state every state must be reached; backward from all end states at once, so that one
// reachable end state is enough for each state.
HRESULT CKSWorkPackageTemplate::CheckReachability(const KsQuery& states, bool forward) {
  KsQuery reached;
  HRESULT hr = KsFilterEqual(*this, states, kStateKindPath, VariantValue(forward ? kInitialState : kEndState).Get(),
                             kMachineFlag, reached);
  LONG count = 0, all = 0;
  if (SUCCEEDED(hr)) hr = KsCountOf(*this, reached, &count);
  while (SUCCEEDED(hr)) {
    KsQuery transitions, next, grown;
    hr = forward ? KsStepDown(*this, reached, kKsLinkStateTransitions, kMachineFlag, transitions)
                 : KsStepUp(*this, reached, kKsLinkTransitionTargetState, kMachineFlag, transitions);
    if (SUCCEEDED(hr)) {
      hr = forward ? KsStepDown(*this, transitions, kKsLinkTransitionTargetState, kMachineFlag, next)
                   : KsStepUp(*this, transitions, kKsLinkStateTransitions, kMachineFlag, next);
    }
    if (SUCCEEDED(hr)) hr = KsUnite(*this, next, reached, grown);
    LONG grownCount = 0;
    if (SUCCEEDED(hr)) hr = KsCountOf(*this, grown, &grownCount);
    if (FAILED(hr) || grownCount == count) break;
    reached = grown;
    count = grownCount;
  }
  if (SUCCEEDED(hr)) hr = KsCountOf(*this, states, &all);
  if (FAILED(hr) || count == all) return hr;
  return Error().Raise(forward ? KSEDM_E_STATESAREUNREACHABLE : KSEDM_E_ENDSTATEISUNREACHABLE);
}

HRESULT CKSWorkPackageTemplate::ValidateTransitions() {
  std::vector<ComPtr<IKSObject>> transitions;
  HRESULT hr = KsLinkedObjects(*this, PersistentObject(), kKsLinkWorkPackageTransitions, false, transitions);
  for (size_t i = 0; SUCCEEDED(hr) && i < transitions.size(); ++i) {
    IKSObject* transition = transitions[i].Get();
    ComPtr<IKSObject> source, target;
    hr = transition->GetUniqueParent(kKsLinkStateTransitions, &source);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      return Error().Raise(KSEDM_E_NOSOURCESTATEASSIGNED, 0, NameForMessage(*this, transition).Get());
    }
    if (FAILED(hr)) return Error().TakeOver(hr, transition);
    hr = transition->GetUniqueChild(kKsLinkTransitionTargetState, &target);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().ClearErrorInfo();
      return Error().Raise(KSEDM_E_NOTARGETSTATEASSIGNED, 0, NameForMessage(*this, transition).Get());
    }
    if (FAILED(hr)) return Error().TakeOver(hr, transition);
  }
  return hr;
}

// Templates whose history switch was never written do not keep history: "not keeping history" is every template of
// the set but those whose switch is on.
HRESULT CKSWorkPackageTemplate::CheckHistoryHierarchy(CKSEDMBase& wrapper, IUnknown* start, bool startIsState,
                                                      bool down, VARIANT_BOOL value) {
  KsQuery origin, reached;
  HRESULT hr = KsQueryOfObject(wrapper, start, origin);
  if (SUCCEEDED(hr)) hr = HierarchyPass(wrapper, origin, startIsState, down, reached);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = KsCountOf(wrapper, reached, &count);
  while (SUCCEEDED(hr) && count) {
    KsQuery next, grown;
    hr = HierarchyPass(wrapper, reached, false, down, next);
    if (SUCCEEDED(hr)) hr = KsUnite(wrapper, next, reached, grown);
    LONG grownCount = 0;
    if (SUCCEEDED(hr)) hr = KsCountOf(wrapper, grown, &grownCount);
    if (FAILED(hr) || grownCount == count) break;
    reached = grown;
    count = grownCount;
  }
  if (FAILED(hr) || !count) return hr;
  KsQuery keeping, clashing;
  hr = KsFilterEqual(wrapper, reached, kTemplateHistoryPath, VariantValue(true).Get(), kHierarchyFlag, keeping);
  if (SUCCEEDED(hr)) hr = value ? KsSubtract(wrapper, reached, keeping, clashing) : S_OK;
  if (SUCCEEDED(hr) && !value) clashing = keeping;
  LONG clashes = 0;
  if (SUCCEEDED(hr)) hr = KsCountOf(wrapper, clashing, &clashes);
  if (FAILED(hr) || !clashes) return hr;
  return wrapper.Error().Raise(down ? KSEDM_E_INCOMPATIBLEWITHSUBWPT : KSEDM_E_INCOMPATIBLEWITHPARENTWPT);
}

}  // namespace edm
