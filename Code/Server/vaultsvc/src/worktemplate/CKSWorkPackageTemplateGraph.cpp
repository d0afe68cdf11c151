// The state machine of a template (or of a work area's copy): its states and transitions, made, handed out and
// watched. A new state or transition is named, given its privilege and linked below its owner, or (the section's
// transaction revoked) none of it stays. A template's are the vault's configuration: making them and changing its
// lists needs the right to change it (the lists are guarded); a work area's copy is the work area's.
#include "CKSWorkPackageTemplate.h"

#include "CKSCollectionEventSink.h"
#include "CKSWorkPackageState.h"
#include "CKSWorkPackageTransition.h"
#include "KsModelIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "edm/KsPersistentObjects.h"
#include "privileges/KsConfigurationChange.h"
#include "worktemplate/KsTransitionPrivileges.h"
#include "worktemplate/KsWorkTemplateIds.h"
#include "worktemplate/KsWorkTemplateQueries.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace edm {

// ---- States

HRESULT CKSWorkPackageTemplate::get_States(IDispatch** states) {
  return Error().Guard([&] {
    if (!states) return Error().Raise(E_INVALIDARG);
    *states = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSTableViewCollection> collection;
    HRESULT hr = KsOwnedCollection(*this, kKsLinkWorkPackageStates, GUID_NULL, IID_IKSWorkPackageState,
                                   kIdsStatePropertySet, &collection);
    if (SUCCEEDED(hr)) {
      hr = KsAdviseCollectionEvents(Error(), kStatesTag, IID_IKSWorkPackageState,
                                    static_cast<IKSEventSinkHost*>(this), collection.Get());
    }
    if (SUCCEEDED(hr) && !workAreaView_) hr = KsGuardConfigurationList(*this, collection.Get());
    if (FAILED(hr)) return hr;
    *states = collection.Detach();
    return S_OK;
  });
}

HRESULT CKSWorkPackageTemplate::NewState(BSTR name, IKSWorkPackageState** state) {
  return Error().Guard([&] {
    if (!state) return Error().Raise(E_INVALIDARG);
    *state = nullptr;
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    ComPtr<IKSObject> object;
    HRESULT hr = KsCreateObjectOfClass(*this, kIdsStateClass, &object);
    if (FAILED(hr)) return hr;
    ComPtr<IKSWorkPackageState> made;
    hr = CKSWorkPackageState::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, &made);
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(PersistentObject()->AddRelation(nullptr, object.Get(), kKsLinkWorkPackageStates, 1),
                                   PersistentObject());
    }
    if (FAILED(hr)) {
      GetSection()->Abort();
      return hr;
    }
    *state = made.Detach();
    return S_OK;
  });
}

HRESULT CKSWorkPackageTemplate::GetState(BSTR reference, IKSWorkPackageState** state) {
  return Error().Guard([&] {
    if (!state) return Error().Raise(E_INVALIDARG);
    *state = nullptr;
    if (!Bound()) return NotBound();
    return KsOpenModelObject(*this, reference, IID_IKSWorkPackageState, reinterpret_cast<void**>(state));
  });
}

HRESULT CKSWorkPackageTemplate::get_InitialState(IKSWorkPackageState** state) {
  return Error().Guard([&] {
    if (!state) return Error().Raise(E_INVALIDARG);
    *state = nullptr;
    if (!Bound()) return NotBound();
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = kInitialState;
    ComPtr<IKSObject> initial;
    HRESULT hr = PersistentObject()->FindChild(kKsLinkWorkPackageStates, BStr(kStateKindPath), value, &initial);
    if (hr == KSOM_E_OBJECTNOTFOUND) return Error().Raise(KSEDM_E_NOINITIALWORKPACKAGESTATEASSIGNED);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    ComPtr<IDispatch> typed;
    hr = initial->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, initial.Get());
    return Error().Ask(typed.Get(), IID_IKSWorkPackageState, state);
  });
}

// ---- Transitions

HRESULT CKSWorkPackageTemplate::get_Transitions(IDispatch** transitions) {
  return Error().Guard([&] {
    if (!transitions) return Error().Raise(E_INVALIDARG);
    *transitions = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSTableViewCollection> collection;
    HRESULT hr = KsOwnedCollection(*this, kKsLinkWorkPackageTransitions, GUID_NULL, IID_IKSWorkPackageTransition,
                                   kIdsTransitionPropertySet, &collection);
    if (SUCCEEDED(hr)) {
      hr = KsAdviseCollectionEvents(Error(), kTransitionsTag, IID_IKSWorkPackageTransition,
                                    static_cast<IKSEventSinkHost*>(this), collection.Get());
    }
    if (SUCCEEDED(hr) && !workAreaView_) hr = KsGuardConfigurationList(*this, collection.Get());
    if (FAILED(hr)) return hr;
    *transitions = collection.Detach();
    return S_OK;
  });
}

HRESULT CKSWorkPackageTemplate::NewTransition(BSTR name, IKSWorkPackageTransition** transition) {
  return Error().Guard([&] {
    if (!transition) return Error().Raise(E_INVALIDARG);
    *transition = nullptr;
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    ComPtr<IKSObject> object;
    HRESULT hr = KsCreateObjectOfClass(*this, kIdsTransitionClass, &object);
    if (FAILED(hr)) return hr;
    ComPtr<IKSWorkPackageTransition> made;
    hr = CKSWorkPackageTransition::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, &made);
    if (SUCCEEDED(hr)) hr = KsCreateTransitionPrivilege(*this, PersistentObject(), made.Get());
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(
          PersistentObject()->AddRelation(nullptr, object.Get(), kKsLinkWorkPackageTransitions, 1), PersistentObject());
    }
    if (FAILED(hr)) {
      GetSection()->Abort();
      return hr;
    }
    *transition = made.Detach();
    return S_OK;
  });
}

HRESULT CKSWorkPackageTemplate::GetTransition(BSTR reference, IKSWorkPackageTransition** transition) {
  return Error().Guard([&] {
    if (!transition) return Error().Raise(E_INVALIDARG);
    *transition = nullptr;
    if (!Bound()) return NotBound();
    return KsOpenModelObject(*this, reference, IID_IKSWorkPackageTransition, reinterpret_cast<void**>(transition));
  });
}

// ---- The collections' events

HRESULT CKSWorkPackageTemplate::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

// A transition takes its execute privilege with it; a work area keeps its current state.
HRESULT CKSWorkPackageTemplate::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  return Error().Guard([&] {
    if (!allowed) return Error().Raise(E_POINTER);
    *allowed = VARIANT_TRUE;
    if (!Bound()) return NotBound();
    if (tag == kTransitionsTag) {
      ComPtr<IUnknown> transition;
      HRESULT hr = KsGetPersistentObjectOfVariant(this, item, &transition);
      BStr key;
      if (SUCCEEDED(hr)) {
        hr = KsBuildTransitionPrivilegeKey(*this, kIdsExecuteTransitionKey, PersistentObject(), transition.Get(), &key);
      }
      return SUCCEEDED(hr) ? KsRemovePrivilegeKey(*this, key.Get()) : hr;
    }
    if (tag != kStatesTag || !workAreaView_) return S_OK;
    ComPtr<IUnknown> state;
    HRESULT hr = KsGetPersistentObjectOfVariant(this, item, &state);
    ComPtr<IKSObject> removed, current;
    if (SUCCEEDED(hr)) hr = Error().Ask(state.Get(), IID_IKSObject, removed.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = PersistentObject()->GetUniqueChild(kKsLinkWorkPackageCurrentState, &current);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    GUID removedId{}, currentId{};
    hr = removed->GetID(&removedId);
    if (SUCCEEDED(hr)) hr = current->GetID(&currentId);
    if (FAILED(hr)) return Error().TakeOver(hr, removed.Get());
    return removedId == currentId ? Error().Raise(KSEDM_E_CANNOTREMOVECURRENTSTATE) : S_OK;
  });
}

// A removed state leaves no transition pointing at it; a removed transition leaves its source state.
HRESULT CKSWorkPackageTemplate::ItemRemoved(LONG tag, REFIID, IUnknown* item) {
  return Error().Guard([&] {
    if (!item) return Error().Raise(E_INVALIDARG);
    if (tag == kTransitionsTag) {
      ComPtr<IKSWorkPackageTransition> transition;
      HRESULT hr = Error().Ask(item, IID_IKSWorkPackageTransition, transition.ReleaseAndGetAddressOf());
      if (FAILED(hr)) return hr;
      return Error().TakeOverFailure(transition->put_SourceState(nullptr), transition.Get());
    }
    if (tag != kStatesTag) return Error().Raise(E_UNEXPECTED);
    ComPtr<IKSObject> state;
    HRESULT hr = KsGetPersistentObjectInterface(this, item, state.ReleaseAndGetAddressOf());
    std::vector<ComPtr<IKSObject>> arriving;
    if (SUCCEEDED(hr)) hr = KsLinkedObjects(*this, state.Get(), kKsLinkTransitionTargetState, true, arriving);
    for (size_t i = 0; SUCCEEDED(hr) && i < arriving.size(); ++i) {
      ComPtr<IKSWorkPackageTransition> transition;
      hr = CKSWorkPackageTransition::CreateAndInitialize(Error(), Module(), arriving[i].Get(), &transition);
      if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(transition->put_TargetState(nullptr), transition.Get());
    }
    return hr;
  });
}

}  // namespace edm
