#include "CKSWorkflowState.h"

#include "CICWorkflowPropAssignments.h"
#include "KsEdmStrings.h"
#include "KsWorkflowIds.h"
#include "KsWorkflowPartNames.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

#include <new>
#include <utility>

namespace edm {

namespace {

// Whether parent (any wrapper or persistent object) holds child over link.
HRESULT IsLinked(CKSEDMBase& wrapper, IUnknown* parent, IUnknown* child, REFGUID link, bool* linked) {
  if (!linked) return wrapper.Error().Raise(E_POINTER);
  *linked = false;
  ComPtr<IUnknown> parentObject, childObject;
  HRESULT hr = KsGetPersistentObjectOf(wrapper.Error(), parent, parentObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = KsGetPersistentObjectOf(wrapper.Error(), child, childObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> parentFace, childFace;
  hr = wrapper.Error().Ask(parentObject.Get(), IID_IKSObject, parentFace.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = wrapper.Error().Ask(childObject.Get(), IID_IKSObject, childFace.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  LONG isChild = 0;
  hr = parentFace->HasChild(childFace.Get(), link, &isChild);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, parentFace.Get());
  *linked = isChild != 0;
  return S_OK;
}

}  // namespace

CKSWorkflowState::CKSWorkflowState(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsStatePropertySet), module) {
  InitModelClass(IID_IKSWorkflowState, static_cast<IKSWorkflowState*>(this));
}

CKSWorkflowState::~CKSWorkflowState() {
  if (assignments_) assignments_->Destroy();
  for (CICWorkflowPropAssignments* list : retiredLists_) list->Destroy();
}

void* CKSWorkflowState::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkflowState) {
    return static_cast<IKSWorkflowState*>(this);
  }
  // The list counts its references on the state, so it is handed out as a part of it.
  if (iid == IID_IICWorkflowPropAssignments && assignments_) {
    return static_cast<IICWorkflowPropAssignments*>(assignments_);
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
  HRESULT hr = made->InitializeObject(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_WORKFLOWSTATEALREADYEXISTS, kIdsStateBaseName, kIdsStateDisplayBaseName,
                          kKsStateDefinitionLink, definition);
  }
  if (SUCCEEDED(hr)) hr = made->PutPropertyLong(kIdsTypeProperty, type);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkflowState*>(made.Detach());
  return S_OK;
}

HRESULT CKSWorkflowState::IsOutgoingTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition,
                                               bool* linked) {
  return IsLinked(wrapper, state, transition, kKsTransitionSourceLink, linked);
}

HRESULT CKSWorkflowState::IsConsensusTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition,
                                                bool* linked) {
  return IsLinked(wrapper, state, transition, kKsConsensusTransitionLink, linked);
}

HRESULT CKSWorkflowState::InitializeObject(IUnknown* section, IUnknown* object) {
  HRESULT hr = InitPersist(section, object);
  if (FAILED(hr)) return hr;
  if (assignments_) retiredLists_.push_back(std::exchange(assignments_, nullptr));
  assignments_ = new (std::nothrow) CICWorkflowPropAssignments(static_cast<IKSWorkflowState*>(this), Module());
  return KsBindEmbeddedList(*this, assignments_, section, object);
}

HRESULT CKSWorkflowState::GetClassID(BSTR* text) { return KsGetPartClassId(*this, CLSID_KSWorkflowState, text); }

// ---- Names

HRESULT CKSWorkflowState::get_Name(BSTR* name) {
  return KsGetPartName(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, name);
}

HRESULT CKSWorkflowState::put_Name(BSTR name) {
  return KsPutPartName(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, kKsStateDefinitionLink,
                       KSEDM_E_WORKFLOWSTATEALREADYEXISTS, name);
}

HRESULT CKSWorkflowState::get_DisplayName(BSTR* name) {
  return KsGetPartDisplayName(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, name);
}

HRESULT CKSWorkflowState::put_DisplayName(BSTR name) {
  return KsPutPartDisplayName(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, kKsStateDefinitionLink,
                              KSEDM_E_WORKFLOWSTATEALREADYEXISTS, name);
}

HRESULT CKSWorkflowState::get_ID(BSTR* id) { return KsGetPartId(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, id); }

HRESULT CKSWorkflowState::MakeUniqueTransitionName(BSTR name, BSTR* unique) {
  if (!unique) return Error().Raise(E_POINTER);
  *unique = nullptr;
  if (!Bound()) return NotBound();
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PersistentObject()->MakeUniqueDisplayName(kKsTransitionSourceLink, name, nullptr, unique);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

// ---- Links

HRESULT CKSWorkflowState::get_ConsensusTransition(IKSWorkflowTransition** transition) {
  if (!transition) return Error().Raise(E_POINTER);
  *transition = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsConsensusTransitionLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();  // a state without consensus transition
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(wrapper.Get(), IID_IKSWorkflowTransition, transition);
}

HRESULT CKSWorkflowState::putref_ConsensusTransition(IKSWorkflowTransition* transition) {
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> newObject;
  if (transition) {
    ComPtr<IUnknown> persistent;
    HRESULT hr = KsGetPersistentObjectOf(Error(), transition, persistent.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = Error().Ask(persistent.Get(), IID_IKSObject, newObject.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSObject> current;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsConsensusTransitionLink, &current);
  if (FAILED(hr) && hr != KSOM_E_CANNOTGETUNIQUECHILD) return Error().TakeOver(hr, PersistentObject());
  if (current) {
    hr = PersistentObject()->RemoveChild(current.Get(), kKsConsensusTransitionLink);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  }
  if (!newObject) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, newObject.Get(), kKsConsensusTransitionLink, 0);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSWorkflowState::get_WorkflowDef(IDispatch** definition) {
  return KsGetPartDefinition(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, kKsStateDefinitionLink, definition);
}

HRESULT CKSWorkflowState::get_Transitions(LONG direction, IDispatch** transitions) {
  if (!transitions) return Error().Raise(E_POINTER);
  *transitions = nullptr;
  if (!Bound()) return NotBound();
  if (direction != 0 && direction != 1) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSPropertySet> columns;
  hr = metaStore->GetPropertySet(KsLoadStringCached(kIdsTransitionPropertySet), &columns);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  ComPtr<IUnknown> view;
  hr = direction == 0 ? PersistentObject()->GetChildrenTable(kKsTransitionSourceLink, GUID_NULL,
                                                             IID_IKSWorkflowTransition, 0, columns.Get(), -3, &view)
                      : PersistentObject()->GetRelatedCollection2(kKsTransitionTargetLink, GUID_NULL,
                                                                  IID_IKSWorkflowTransition, 0, columns.Get(), -3,
                                                                  &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return Error().Ask(view.Get(), IID_IDispatch, transitions);
}

}  // namespace edm
