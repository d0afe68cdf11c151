#include "CKSWorkflowFilter.h"

#include "CICWorkflowInterlockFilter.h"
#include "CICWorkflowPropAssignments.h"
#include "CKSWorkflowCondition.h"
#include "edm/KsEdmCodes.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsPartProperties.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"
#include "workflow/KsWorkflowPartNames.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <new>

namespace edm {

namespace {

// A transition is part of its workflow definition, the vault's configuration: every write of it needs the right
// to change the configuration, as the definition itself does (KsCheckConfigurationWrite).
// kNotBound: its error while the transition is not bound.
constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED;

}  // namespace

CKSWorkflowFilter::CKSWorkflowFilter(const KsWorkflowGraphKind& kind, IUnknown* module, LONG propertySetId)
    : CKSEDMBase(propertySetId, module), kind_(kind) {}

CKSWorkflowFilter::~CKSWorkflowFilter() = default;

void* CKSWorkflowFilter::FilterInterface(REFIID iid) {
  if (iid == IID_IKSWorkflowFilter) return static_cast<IKSWorkflowFilter*>(this);
  if (iid == IID_IKSPropertySource) return static_cast<IKSPropertySource*>(this);
  // The parts count their references on the transition, so they are handed out as parts of it.
  if (iid == IID_IICWorkflowInterlockFilter && interlockFilter_.Get()) {
    return static_cast<IICWorkflowInterlockFilter*>(interlockFilter_.Get());
  }
  if (iid == IID_IICWorkflowPropAssignments && assignments_.Get()) {
    return static_cast<IICWorkflowPropAssignments*>(assignments_.Get());
  }
  return nullptr;
}

HRESULT CKSWorkflowFilter::GetPropertyDefs(IDispatch** definitions) {
  return KsGetWorkflowPropertyDefs(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kind_.subject, definitions);
}

HRESULT CKSWorkflowFilter::InitializeObject(IUnknown* section, IUnknown* object) {
  HRESULT hr = InitPersist(section, object);
  if (FAILED(hr)) return hr;
  IUnknown* self = static_cast<IKSWorkflowFilter*>(this);
  // The interlock filter's combining flag is kept in the transition's own property set.
  hr = KsBindEmbeddedList(
      *this, interlockFilter_.Replace(new (std::nothrow) CICWorkflowInterlockFilter(self, Module(), PropertySetId())),
      section, object);
  if (FAILED(hr)) return hr;
  return KsBindEmbeddedList(*this, assignments_.Replace(new (std::nothrow) CICWorkflowPropAssignments(self, Module())),
                            section, object);
}

HRESULT CKSWorkflowFilter::InitializeNew(IUnknown* newObject, IUnknown* definition, const OLECHAR* name,
                                         IUnknown* source, IUnknown* target) {
  HRESULT hr = InitializeObject(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = AssignName(name, KSEDM_E_WORKFLOWTRANSITIONALREADYEXISTS, kIdsTransitionBaseName,
                    kIdsTransitionDisplayBaseName, kind_.transitionLink, definition);
  }
  if (SUCCEEDED(hr) && source) hr = LinkEnd(true, source);
  if (SUCCEEDED(hr) && target) hr = LinkEnd(false, target);
  return hr;
}

HRESULT CKSWorkflowFilter::LinkEnd(bool source, IUnknown* state) {
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(Error(), state, persistent.ReleaseAndGetAddressOf());
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // The source state holds the transition; the transition holds its target state.
  IKSObject* parent = source ? object.Get() : PersistentObject();
  IKSObject* child = source ? static_cast<IKSObject*>(PersistentObject()) : object.Get();
  hr = parent->AddRelation(nullptr, child, source ? kind_.sourceLink : kind_.targetLink, 0);
  return FAILED(hr) ? Error().TakeOver(hr, parent) : S_OK;
}

HRESULT CKSWorkflowFilter::StateObject(bool source, IKSObject** state) {
  HRESULT hr = source ? PersistentObject()->GetUniqueParent(kind_.sourceLink, state)
                      : PersistentObject()->GetUniqueChild(kind_.targetLink, state);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT || hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    return Error().Raise(source ? KSEDM_E_NOSOURCEWORKFLOWSTATEASSIGNED : KSEDM_E_NOTARGETWORKFLOWSTATEASSIGNED);
  }
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSWorkflowFilter::StateWrapper(bool source, IDispatch** state) {
  if (!state) return Error().Raise(E_POINTER);
  *state = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> object;
  HRESULT hr = StateObject(source, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> wrapper;
  hr = object->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  return Error().Ask(wrapper.Get(), kind_.stateIid, state);
}

HRESULT CKSWorkflowFilter::PutEquivalenceType(LONG type) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (type < 0 || type > 3) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsEquivalenceTypeProperty, type);
}

// ---- Conditions

HRESULT CKSWorkflowFilter::get_Conditions(IKSTableViewCollection** conditions) {
  if (!conditions) return Error().Raise(E_POINTER);
  *conditions = nullptr;
  if (!Bound()) return NotBound();
  return KsConfigurationCollection(*this, kKsConditionOwnerLink, GUID_NULL, IID_IKSWorkflowCondition,
                                   kIdsConditionPropertySet, conditions);
}

HRESULT CKSWorkflowFilter::NewCondition(BSTR name, IKSWorkflowCondition** condition) {
  if (!condition) return Error().Raise(E_INVALIDARG);
  *condition = nullptr;
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsNewOwnedPart<CKSWorkflowCondition>(*this, kIdsConditionClass, kKsConditionOwnerLink, name, condition);
}

HRESULT CKSWorkflowFilter::GetCondition(BSTR id, IKSWorkflowCondition** condition) {
  if (!condition) return Error().Raise(E_POINTER);
  *condition = nullptr;
  if (!Bound()) return NotBound();
  // Only this transition's conditions: another transition's condition is changed through its own transition.
  return KsOpenOwnedObject(*this, id, kKsConditionOwnerLink, IID_IKSWorkflowCondition,
                           reinterpret_cast<void**>(condition));
}

HRESULT CKSWorkflowFilter::get_LogicalOr(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kIdsLogicalOrProperty, value);
}

HRESULT CKSWorkflowFilter::put_LogicalOr(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kIdsLogicalOrProperty, value);
}

}  // namespace edm
