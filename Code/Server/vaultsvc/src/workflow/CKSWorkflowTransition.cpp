#include "CKSWorkflowTransition.h"

#include "CICWorkflowInterlockFilter.h"
#include "CICWorkflowPropAssignments.h"
#include "KsWorkflowIds.h"
#include "KsWorkflowPartNames.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <new>

namespace edm {

CKSWorkflowTransition::CKSWorkflowTransition(IUnknown* module)
    : CKSWorkflowFilter(KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, module, kIdsTransitionPropertySet) {
  InitModelClass(IID_IKSWorkflowTransition, static_cast<IKSWorkflowTransition*>(this));
}

CKSWorkflowTransition::~CKSWorkflowTransition() {
  if (interlockFilter_) interlockFilter_->Destroy();
  for (CICWorkflowInterlockFilter* filter : retiredFilters_) filter->Destroy();
  if (assignments_) assignments_->Destroy();
  for (CICWorkflowPropAssignments* list : retiredLists_) list->Destroy();
}

void* CKSWorkflowTransition::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkflowTransition) {
    return static_cast<IKSWorkflowTransition*>(this);
  }
  if (iid == IID_IKSWorkflowFilter) return static_cast<IKSWorkflowFilter*>(this);
  // The parts count their references on the transition, so they are handed out as parts of it.
  if (iid == IID_IICWorkflowInterlockFilter && interlockFilter_) {
    return static_cast<IICWorkflowInterlockFilter*>(interlockFilter_);
  }
  if (iid == IID_IICWorkflowPropAssignments && assignments_) {
    return static_cast<IICWorkflowPropAssignments*>(assignments_);
  }
  return CKSWorkflowFilter::GetInterface(iid);
}

HRESULT CKSWorkflowTransition::CreateInstanceDirect(IUnknown* module, IKSWorkflowTransition** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkflowTransition(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkflowTransition::InitializeObject(IUnknown* section, IUnknown* object) {
  HRESULT hr = InitPersist(section, object);
  if (FAILED(hr)) return hr;
  IUnknown* self = static_cast<IKSWorkflowTransition*>(this);
  if (interlockFilter_) retiredFilters_.push_back(std::exchange(interlockFilter_, nullptr));
  if (assignments_) retiredLists_.push_back(std::exchange(assignments_, nullptr));
  interlockFilter_ = new (std::nothrow) CICWorkflowInterlockFilter(self, Module(), kIdsTransitionPropertySet);
  hr = KsBindEmbeddedList(*this, interlockFilter_, section, object);
  if (FAILED(hr)) return hr;
  assignments_ = new (std::nothrow) CICWorkflowPropAssignments(self, Module());
  return KsBindEmbeddedList(*this, assignments_, section, object);
}

HRESULT CKSWorkflowTransition::GetClassID(BSTR* text) {
  return KsGetPartClassId(*this, CLSID_KSWorkflowTransition, text);
}

HRESULT CKSWorkflowTransition::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                         IUnknown* definition, const OLECHAR* name, IUnknown* source,
                                         IUnknown* target, IKSWorkflowTransition** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkflowTransition> made;
  made.Attach(new (std::nothrow) CKSWorkflowTransition(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  CKSError& error = made->Error();
  HRESULT hr = made->InitializeObject(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, kIdsTransitionBaseName,
                          kIdsTransitionDisplayBaseName, kKsTransitionDefinitionLink, definition);
  }
  ComPtr<IKSObject> sourceObject, targetObject;
  if (SUCCEEDED(hr)) hr = (source && target) ? S_OK : error.Raise(E_INVALIDARG);
  ComPtr<IUnknown> persistent;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(error, source, persistent.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.Ask(persistent.Get(), IID_IKSObject, sourceObject.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(error, target, persistent.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.Ask(persistent.Get(), IID_IKSObject, targetObject.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) {
    hr = sourceObject->AddRelation(nullptr, made->PersistentObject(), kKsTransitionSourceLink, 0);
    if (FAILED(hr)) error.TakeOver(hr, sourceObject.Get());
  }
  if (SUCCEEDED(hr)) {
    hr = made->PersistentObject()->AddRelation(nullptr, targetObject.Get(), kKsTransitionTargetLink, 0);
    if (FAILED(hr)) error.TakeOver(hr, made->PersistentObject());
  }
  // Out of the initial state a new revision is always started, into the end state never.
  LONG sourceType = 0, targetType = 0;
  if (SUCCEEDED(hr)) hr = made->StateType(true, &sourceType);
  if (SUCCEEDED(hr) && sourceType != kInitialState) hr = made->StateType(false, &targetType);
  if (SUCCEEDED(hr) && sourceType == kInitialState) {
    hr = made->PutPropertyBool(kIdsCreateNewRevisionProperty, VARIANT_TRUE);
  } else if (SUCCEEDED(hr) && targetType == kEndState) {
    hr = made->PutPropertyBool(kIdsCreateNewRevisionProperty, VARIANT_FALSE);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(error);
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkflowTransition*>(made.Detach());
  return S_OK;
}

// ---- Names

HRESULT CKSWorkflowTransition::get_Name(BSTR* name) {
  return KsGetPartName(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, name);
}

HRESULT CKSWorkflowTransition::put_Name(BSTR name) {
  return KsPutPartName(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kKsTransitionDefinitionLink,
                       KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, name);
}

HRESULT CKSWorkflowTransition::get_DisplayName(BSTR* name) {
  return KsGetPartDisplayName(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, name);
}

HRESULT CKSWorkflowTransition::put_DisplayName(BSTR name) {
  return KsPutPartDisplayName(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kKsTransitionSourceLink,
                              KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, name);
}

HRESULT CKSWorkflowTransition::get_ID(BSTR* id) {
  return KsGetPartId(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, id);
}

// ---- States and definition

HRESULT CKSWorkflowTransition::StateObject(bool source, IKSObject** state) {
  HRESULT hr = source ? PersistentObject()->GetUniqueParent(kKsTransitionSourceLink, state)
                      : PersistentObject()->GetUniqueChild(kKsTransitionTargetLink, state);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT || hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    return Error().Raise(source ? KSEDM_E_NOSOURCEWORKFLOWSTATEASSIGNED : KSEDM_E_NOTARGETWORKFLOWSTATEASSIGNED);
  }
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSWorkflowTransition::StateType(bool source, LONG* type) {
  *type = 0;
  ComPtr<IKSObject> state;
  HRESULT hr = StateObject(source, &state);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> extended;
  hr = Error().Ask(state.Get(), IID_IKSExtendedObject, extended.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr path(kStateTypePath);
  if (!path.Get()) return Error().Raise(E_OUTOFMEMORY);
  VariantValue value;
  hr = extended->GetAttribute(path.Get(), value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, state.Get());
  if (value.Type() == VT_I4) *type = value.Get().lVal;  // never written: an ordinary state
  return S_OK;
}

HRESULT CKSWorkflowTransition::StateWrapper(bool source, IDispatch** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> object;
  HRESULT hr = StateObject(source, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> wrapper;
  hr = object->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  return Error().Ask(wrapper.Get(), kWorkflowStateIid, state);
}

HRESULT CKSWorkflowTransition::get_TargetState(IDispatch** state) { return StateWrapper(false, state); }
HRESULT CKSWorkflowTransition::get_SourceState(IDispatch** state) { return StateWrapper(true, state); }

HRESULT CKSWorkflowTransition::get_WorkflowDef(IDispatch** definition) {
  return KsGetPartDefinition(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kKsTransitionDefinitionLink, definition);
}

// ---- Revision settings

HRESULT CKSWorkflowTransition::get_CreateNewRevision(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(kIdsCreateNewRevisionProperty, value);
}

HRESULT CKSWorkflowTransition::put_CreateNewRevision(VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  LONG sourceType = 0;
  HRESULT hr = StateType(true, &sourceType);
  if (FAILED(hr)) return hr;
  if (sourceType == kInitialState) {
    if (!value) return Error().Raise(E_INVALIDARG);
  } else {
    LONG targetType = 0;
    hr = StateType(false, &targetType);
    if (FAILED(hr)) return hr;
    if (value && targetType == kEndState) return Error().Raise(E_INVALIDARG);
  }
  return PutPropertyBool(kIdsCreateNewRevisionProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace edm
