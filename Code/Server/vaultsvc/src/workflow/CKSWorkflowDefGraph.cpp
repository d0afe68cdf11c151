// The graph of a workflow definition: its states and transitions, made, handed out and watched.
#include "CKSWorkflowDef.h"

#include "CKSCollectionEventSink.h"
#include "CKSWorkflowState.h"
#include "CKSWorkflowTransition.h"
#include "KsWorkflowIds.h"
#include "KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

namespace edm {

HRESULT CKSWorkflowDef::NewObjectOf(UINT classNameId, IKSObject** object) {
  ComPtr<IKSClass> cls;
  HRESULT hr = GetMetaClass(classNameId, &cls);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> classObject;
  hr = Error().Ask(cls.Get(), IID_IDispatch, classObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = GetSection()->CreateObject(classObject.Get(), 0, object);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSWorkflowDef::HasStateOfType(LONG type, bool* found) {
  *found = false;
  BStr path(kStateTypePath);
  if (!path.Get()) return Error().Raise(E_OUTOFMEMORY);
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = type;
  LONG hit = 0;
  HRESULT hr = PersistentObject()->HasChildWithValue(kKsStateDefinitionLink, path.Get(), value, 0, nullptr, &hit);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *found = hit != 0;
  return S_OK;
}

HRESULT CKSWorkflowDef::GetInitialState(IKSWorkflowState** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  BStr path(kStateTypePath);
  if (!path.Get()) return Error().Raise(E_OUTOFMEMORY);
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = kInitialState;
  ComPtr<IKSObject> found;
  HRESULT hr = PersistentObject()->FindChild(kKsStateDefinitionLink, path.Get(), value, &found);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = found->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, found.Get());
  return Error().Ask(wrapper.Get(), IID_IKSWorkflowState, state);
}

HRESULT CKSWorkflowDef::ContainsState(IUnknown* state, bool* contained) {
  if (!contained) return Error().Raise(E_POINTER);
  *contained = false;
  if (!Bound()) return NotBound();
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(Error(), state, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  hr = Error().Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  LONG isChild = 0;
  hr = PersistentObject()->HasChild(object.Get(), kKsStateDefinitionLink, &isChild);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *contained = isChild != 0;
  return S_OK;
}

// ---- States

HRESULT CKSWorkflowDef::get_States(IKSTableViewCollection** states) {
  if (!states) return Error().Raise(E_POINTER);
  *states = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsOwnedCollection(*this, kKsStateDefinitionLink, GUID_NULL, IID_IKSWorkflowState, kIdsStatePropertySet,
                                 &collection);
  if (FAILED(hr)) return hr;
  hr = KsAdviseCollectionEvents(Error(), kStatesTag, IID_IKSWorkflowState, static_cast<IKSEventSinkHost*>(this),
                                collection.Get());
  if (FAILED(hr)) return hr;
  *states = collection.Detach();
  return S_OK;
}

HRESULT CKSWorkflowDef::NewState(BSTR name, LONG type, IKSWorkflowState** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  if (type != 0 && type != kInitialState && type != kEndState) return Error().Raise(E_INVALIDARG);
  if (type != 0) {
    bool taken = false;
    HRESULT hr = HasStateOfType(type, &taken);
    if (FAILED(hr)) return hr;
    if (taken) {
      return Error().Raise(type == kInitialState ? KSEDM_E_ONLYONEWORKFLOWBEGINSTATEALLOWED
                                                 : KSEDM_E_ONLYONEWORKFLOWENDSTATEALLOWED);
    }
  }
  ComPtr<IKSObject> object;
  HRESULT hr = NewObjectOf(kIdsStateClass, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSWorkflowState> made;
  hr = CKSWorkflowState::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, type, &made);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->AddRelation(nullptr, object.Get(), kKsStateDefinitionLink, 1);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *state = made.Detach();
  return S_OK;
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
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsOwnedCollection(*this, kKsTransitionDefinitionLink, GUID_NULL, IID_IKSWorkflowTransition,
                                 kIdsTransitionPropertySet, &collection);
  if (FAILED(hr)) return hr;
  hr = KsAdviseCollectionEvents(Error(), kTransitionsTag, IID_IKSWorkflowTransition,
                                static_cast<IKSEventSinkHost*>(this), collection.Get());
  if (FAILED(hr)) return hr;
  *transitions = collection.Detach();
  return S_OK;
}

HRESULT CKSWorkflowDef::NewTransition(BSTR name, IKSWorkflowState* source, IKSWorkflowState* target,
                                      IKSWorkflowTransition** transition) {
  if (!transition) return Error().Raise(E_POINTER);
  *transition = nullptr;
  if (!Bound()) return NotBound();
  if (!source || !target) return Error().Raise(E_INVALIDARG);
  // Both ends must be states of this definition: a transition never joins two graphs.
  for (IKSWorkflowState* state : {source, target}) {
    bool contained = false;
    HRESULT hr = ContainsState(state, &contained);
    if (FAILED(hr)) return hr;
    if (!contained) return Error().Raise(E_INVALIDARG);
  }
  LONG sourceType = 0, targetType = 0;
  HRESULT hr = source->get_Type(&sourceType);
  if (FAILED(hr)) return Error().TakeOver(hr, source);
  hr = target->get_Type(&targetType);
  if (FAILED(hr)) return Error().TakeOver(hr, target);
  if (targetType == kInitialState || sourceType == kEndState ||
      (sourceType == kInitialState && targetType == kEndState)) {
    return Error().Raise(E_INVALIDARG);
  }
  ComPtr<IKSObject> object;
  hr = NewObjectOf(kIdsTransitionClass, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSWorkflowTransition> made;
  hr = CKSWorkflowTransition::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, source, target,
                                        &made);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->AddRelation(nullptr, object.Get(), kKsTransitionDefinitionLink, 1);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *transition = made.Detach();
  return S_OK;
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
  // A state may only go when no document stands in it; until documents can be asked that here, no state goes.
  *allowed = VARIANT_FALSE;
  return Error().Raise(KSEDM_E_FUNCTIONNOTSUPPORTED);
}

HRESULT CKSWorkflowDef::ItemRemoved(LONG tag, REFIID, IUnknown* item) {
  if (tag == kStatesTag) return S_OK;
  if (tag != kTransitionsTag) return Error().Raise(E_UNEXPECTED);
  // A transition taken out of the definition also leaves its source state.
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(Error(), item, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> transition;
  hr = Error().Ask(persistent.Get(), IID_IKSObject, transition.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> source;
  hr = transition->GetUniqueParent(kKsTransitionSourceLink, &source);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, transition.Get());
  hr = source->RemoveChild(transition.Get(), kKsTransitionSourceLink);
  return FAILED(hr) ? Error().TakeOver(hr, source.Get()) : S_OK;
}

}  // namespace edm
