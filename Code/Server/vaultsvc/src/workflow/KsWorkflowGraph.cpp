#include "KsWorkflowGraph.h"

#include "CKSCollectionEventSink.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmStrings.h"
#include "edm/KsLinkedIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace edm {

namespace {

// The raw attribute that keeps the client editor's data.
constexpr OLECHAR kGuiDataAttribute[] = u"_GUIDATA";

// The IKSObject face of the persistent object behind any face of a wrapper or persistent object.
HRESULT ObjectOf(CKSEDMBase& wrapper, IUnknown* any, ComPtr<IKSObject>& object) {
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(wrapper.Error(), any, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return wrapper.Error().Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
}

// The wrapper of object asked for iid.
HRESULT WrapperOf(CKSEDMBase& wrapper, IKSObject* object, REFIID iid, void** out) {
  ComPtr<IDispatch> typed;
  HRESULT hr = object->GetTypedObject(&typed);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, object);
  return wrapper.Error().Ask(typed.Get(), iid, reinterpret_cast<IUnknown**>(out));
}

HRESULT HasStateOfType(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, LONG type, bool* found) {
  *found = false;
  BStr path(kind.stateTypePath);
  if (!path.Get()) return definition.Error().Raise(E_OUTOFMEMORY);
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = type;
  LONG hit = 0;
  HRESULT hr = definition.PersistentObject()->HasChildWithValue(kind.stateLink, path.Get(), value, 0, nullptr, &hit);
  if (FAILED(hr)) return definition.Error().TakeOver(hr, definition.PersistentObject());
  *found = hit != 0;
  return S_OK;
}

}  // namespace

HRESULT KsCheckNewStateType(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, LONG type) {
  if (type != 0 && type != kInitialState && type != kEndState) return definition.Error().Raise(E_INVALIDARG);
  if (type == 0) return S_OK;
  bool taken = false;
  HRESULT hr = HasStateOfType(definition, kind, type, &taken);
  if (FAILED(hr) || !taken) return hr;
  return definition.Error().Raise(type == kInitialState ? KSEDM_E_ONLYONEWORKFLOWBEGINSTATEALLOWED
                                                        : KSEDM_E_ONLYONEWORKFLOWENDSTATEALLOWED);
}

HRESULT KsCheckNewTransitionEnds(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, IUnknown* source,
                                 IUnknown* target) {
  if (!source || !target) return definition.Error().Raise(E_INVALIDARG);
  // Both ends must be states of this definition: a transition never joins two graphs.
  LONG types[2] = {0, 0};
  IUnknown* ends[2] = {source, target};
  for (int i = 0; i < 2; ++i) {
    bool contained = false;
    HRESULT hr = KsContainsState(definition, kind, ends[i], &contained);
    if (FAILED(hr)) return hr;
    if (!contained) return definition.Error().Raise(E_INVALIDARG);
    hr = KsStateTypeOf(definition, kind, ends[i], &types[i]);
    if (FAILED(hr)) return hr;
  }
  if (types[1] == kInitialState || types[0] == kEndState || (types[0] == kInitialState && types[1] == kEndState)) {
    return definition.Error().Raise(E_INVALIDARG);
  }
  return S_OK;
}

HRESULT KsFindInitialState(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, void** state) {
  BStr path(kind.stateTypePath);
  if (!path.Get()) return definition.Error().Raise(E_OUTOFMEMORY);
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = kInitialState;
  ComPtr<IKSObject> found;
  HRESULT hr = definition.PersistentObject()->FindChild(kind.stateLink, path.Get(), value, &found);
  if (FAILED(hr)) return definition.Error().TakeOver(hr, definition.PersistentObject());
  return WrapperOf(definition, found.Get(), kind.stateIid, state);
}

HRESULT KsContainsState(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, IUnknown* state, bool* contained) {
  *contained = false;
  ComPtr<IKSObject> object;
  HRESULT hr = ObjectOf(definition, state, object);
  if (FAILED(hr)) return hr;
  LONG isChild = 0;
  hr = definition.PersistentObject()->HasChild(object.Get(), kind.stateLink, &isChild);
  if (FAILED(hr)) return definition.Error().TakeOver(hr, definition.PersistentObject());
  *contained = isChild != 0;
  return S_OK;
}

HRESULT KsGraphCollection(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, bool states,
                          IKSEventSinkHost* sink, LONG tag, IKSTableViewCollection** out) {
  const IID& itemIid = states ? kind.stateIid : kind.transitionIid;
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsConfigurationCollection(definition, states ? kind.stateLink : kind.transitionLink, GUID_NULL,
                                         itemIid, states ? kind.statePropertySet : kind.transitionPropertySet,
                                         &collection);
  if (FAILED(hr)) return hr;
  hr = KsAdviseCollectionEvents(definition.Error(), tag, itemIid, sink, collection.Get());
  if (FAILED(hr)) return hr;
  *out = collection.Detach();
  return S_OK;
}

HRESULT KsLinkBelowDefinition(CKSEDMBase& definition, IKSObject* object, REFGUID link) {
  HRESULT hr = definition.PersistentObject()->AddRelation(nullptr, object, link, 1);
  return FAILED(hr) ? definition.Error().TakeOver(hr, definition.PersistentObject()) : S_OK;
}

HRESULT KsDetachFromSourceState(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, IUnknown* transition) {
  ComPtr<IKSObject> object;
  HRESULT hr = ObjectOf(definition, transition, object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> source;
  hr = object->GetUniqueParent(kind.sourceLink, &source);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    definition.Error().ClearErrorInfo();  // a transition without source state has nothing to leave
    return S_OK;
  }
  if (FAILED(hr)) return definition.Error().TakeOver(hr, object.Get());
  hr = source->RemoveChild(object.Get(), kind.sourceLink);
  return FAILED(hr) ? definition.Error().TakeOver(hr, source.Get()) : S_OK;
}

namespace {

// Takes the transition of id out of the definition (and its source state); one already gone is passed over. It
// goes through the definition's list of transitions, the one its readers hold: a list read before sees it go.
HRESULT RemoveTransition(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, IKSTableViewCollection* transitions,
                         const GUID& id) {
  ComPtr<IKSObject> transition;
  HRESULT hr = definition.GetSection()->OpenObject(id, &transition);
  if (SUCCEEDED(hr) && !transition) hr = E_UNEXPECTED;
  if (FAILED(hr)) return definition.Error().TakeOver(hr, definition.GetSection());
  IInternalKSObject2* self = definition.PersistentObject();
  LONG held = 0;
  hr = self->HasChild(transition.Get(), kind.transitionLink, &held);
  if (FAILED(hr)) return definition.Error().TakeOver(hr, self);
  if (!held) return S_OK;
  BStr idText;
  hr = transition->GetIDText(&idText);
  if (FAILED(hr)) return definition.Error().TakeOver(hr, transition.Get());
  hr = KsRemoveFromOwnedCollection(definition, transitions, idText.Get());
  if (FAILED(hr)) return hr;
  // The definition's own handling of a removed transition runs only where a reader of the list listens to it.
  return KsDetachFromSourceState(definition, kind, transition.Get());
}

}  // namespace

HRESULT KsRemoveStateTransitions(CKSEDMBase& definition, const KsWorkflowGraphKind& kind, IKSObject* state) {
  std::vector<GUID> ids;
  HRESULT hr = KsLinkedIds(definition.Error(), state, kind.targetLink, true, &ids);
  if (SUCCEEDED(hr)) hr = KsLinkedIds(definition.Error(), state, kind.sourceLink, false, &ids);
  ComPtr<IKSTableViewCollection> transitions;
  if (SUCCEEDED(hr) && !ids.empty()) {
    hr = KsOwnedCollection(definition, kind.transitionLink, GUID_NULL, kind.transitionIid, kind.transitionPropertySet,
                           &transitions);
  }
  // A transition from the state to itself is met twice; the second time it is already gone.
  for (size_t i = 0; SUCCEEDED(hr) && i < ids.size(); ++i) {
    hr = RemoveTransition(definition, kind, transitions.Get(), ids[i]);
  }
  if (FAILED(hr)) definition.GetSection()->Abort();
  return hr;
}

HRESULT KsGetEditorData(CKSEDMBase& definition, VARIANT* data) {
  BStr name(kGuiDataAttribute);
  if (!name.Get()) return definition.Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = definition.PersistentObject()->GetAttribute(name.Get(), data);
  return FAILED(hr) ? definition.Error().TakeOver(hr, definition.PersistentObject()) : S_OK;
}

HRESULT KsPutEditorData(CKSEDMBase& definition, const VARIANT& data) {
  BStr name(kGuiDataAttribute);
  if (!name.Get()) return definition.Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = KsCheckConfigurationChange(definition);
  if (FAILED(hr)) return hr;
  hr = definition.PersistentObject()->SetAttribute(1, 2, name.Get(), data);
  return FAILED(hr) ? definition.Error().TakeOver(hr, definition.PersistentObject()) : S_OK;
}

// ---- States and transitions

HRESULT KsStateTypeOf(CKSEDMBase& wrapper, const KsWorkflowGraphKind& kind, IUnknown* state, LONG* type) {
  *type = 0;
  ComPtr<IKSObject> object;
  HRESULT hr = ObjectOf(wrapper, state, object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> extended;
  hr = wrapper.Error().Ask(object.Get(), IID_IKSExtendedObject, extended.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr path(kind.stateTypePath);
  if (!path.Get()) return wrapper.Error().Raise(E_OUTOFMEMORY);
  VariantValue value;
  hr = extended->GetAttribute(path.Get(), value.Ptr());
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, object.Get());
  if (value.Type() == VT_I4) *type = value.Get().lVal;  // never written: an ordinary state
  return S_OK;
}

HRESULT KsIsLinked(CKSEDMBase& wrapper, IUnknown* parent, IUnknown* child, REFGUID link, bool* linked) {
  if (!linked) return wrapper.Error().Raise(E_POINTER);
  *linked = false;
  ComPtr<IKSObject> parentObject, childObject;
  HRESULT hr = ObjectOf(wrapper, parent, parentObject);
  if (SUCCEEDED(hr)) hr = ObjectOf(wrapper, child, childObject);
  if (FAILED(hr)) return hr;
  LONG isChild = 0;
  hr = parentObject->HasChild(childObject.Get(), link, &isChild);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, parentObject.Get());
  *linked = isChild != 0;
  return S_OK;
}

HRESULT KsGetConsensusTransition(CKSEDMBase& state, REFIID iid, void** transition) {
  ComPtr<IKSObject> child;
  HRESULT hr = state.PersistentObject()->GetUniqueChild(kKsConsensusTransitionLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    state.Error().ClearErrorInfo();  // a state without consensus transition
    return S_OK;
  }
  if (FAILED(hr)) return state.Error().TakeOver(hr, state.PersistentObject());
  return WrapperOf(state, child.Get(), iid, transition);
}

HRESULT KsPutConsensusTransition(CKSEDMBase& state, IUnknown* transition) {
  ComPtr<IKSObject> newObject;
  if (transition) {
    HRESULT hr = ObjectOf(state, transition, newObject);
    if (FAILED(hr)) return hr;
  }
  IInternalKSObject2* self = state.PersistentObject();
  ComPtr<IKSObject> current;
  HRESULT hr = self->GetUniqueChild(kKsConsensusTransitionLink, &current);
  if (FAILED(hr) && hr != KSOM_E_CANNOTGETUNIQUECHILD) return state.Error().TakeOver(hr, self);
  if (current) {
    hr = self->RemoveChild(current.Get(), kKsConsensusTransitionLink);
    if (FAILED(hr)) return state.Error().TakeOver(hr, self);
  }
  if (!newObject) return S_OK;
  hr = self->AddRelation(nullptr, newObject.Get(), kKsConsensusTransitionLink, 0);
  return FAILED(hr) ? state.Error().TakeOver(hr, self) : S_OK;
}

HRESULT KsGetStateTransitions(CKSEDMBase& state, const KsWorkflowGraphKind& kind, LONG direction,
                              IDispatch** transitions) {
  if (direction != 0 && direction != 1) return state.Error().Raise(E_INVALIDARG);
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = state.GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return state.Error().TakeOver(hr, state.GetSection());
  ComPtr<IKSPropertySet> columns;
  hr = metaStore->GetPropertySet(KsLoadStringCached(kind.transitionPropertySet), &columns);
  if (FAILED(hr)) return state.Error().TakeOver(hr, metaStore.Get());
  IInternalKSObject2* self = state.PersistentObject();
  ComPtr<IUnknown> view;
  hr = direction == 0
           ? self->GetChildrenTable(kind.sourceLink, GUID_NULL, kind.transitionIid, 0, columns.Get(), -3, &view)
           : self->GetRelatedCollection2(kind.targetLink, GUID_NULL, kind.transitionIid, 0, columns.Get(), -3, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return state.Error().TakeOver(hr, self);
  return state.Error().Ask(view.Get(), IID_IDispatch, transitions);
}

HRESULT KsMakeUniqueTransitionName(CKSEDMBase& state, const KsWorkflowGraphKind& kind, BSTR name, BSTR* unique) {
  if (!name || !*name) return state.Error().Raise(E_INVALIDARG);
  HRESULT hr = state.PersistentObject()->MakeUniqueDisplayName(kind.sourceLink, name, nullptr, unique);
  return FAILED(hr) ? state.Error().TakeOver(hr, state.PersistentObject()) : S_OK;
}

HRESULT KsInitializeNewState(CKSError& creator, CKSEDMBase& made, const KsWorkflowGraphKind& kind, IUnknown* newObject,
                             IUnknown* definition, const OLECHAR* name, LONG type) {
  HRESULT hr = made.InitializeObject(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made.AssignName(name, KSEDM_E_WORKFLOWSTATEALREADYEXISTS, kIdsStateBaseName, kIdsStateDisplayBaseName,
                         kind.stateLink, definition);
  }
  if (SUCCEEDED(hr)) hr = made.PutPropertyLong(kIdsTypeProperty, type);
  if (FAILED(hr)) {
    creator.AssignFrom(made.Error());
    creator.Publish();
  }
  return hr;
}

}  // namespace edm
