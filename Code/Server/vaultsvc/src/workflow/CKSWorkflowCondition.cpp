#include "CKSWorkflowCondition.h"

#include "privileges/KsConfigurationChange.h"
#include "workflow/KsWorkflowIds.h"

#include <Com/OleAuto.h>

#include <new>

namespace edm {

namespace {

// kNotBound: the condition's error while the condition is not bound.
constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWCONDITIONNOTINITIALIZED;

const CKSPropertyFilter::Kind& ConditionKind() {
  static const CKSPropertyFilter::Kind kind = {
      kIdsConditionPropertySet,           &IID_IKSWorkflowCondition,          &CLSID_KSWorkflowCondition,
      KSEDM_E_WORKFLOWCONDITIONNOTINITIALIZED, KSEDM_E_WORKFLOWCONDITIONALREADYEXISTS,
      KSEDM_E_NOWORKFLOWCONDITIONPROPERTY, &kKsConditionOwnerLink};
  return kind;
}

}  // namespace

CKSWorkflowCondition::CKSWorkflowCondition(IUnknown* module)
    : CKSPropertyFilter(module, ConditionKind(), static_cast<IKSWorkflowCondition*>(this)) {}

void* CKSWorkflowCondition::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSPropertyFilter ||
      iid == IID_IKSWorkflowCondition) {
    return static_cast<IKSWorkflowCondition*>(this);
  }
  return CKSPropertyFilter::GetInterface(iid);
}

HRESULT CKSWorkflowCondition::CreateInstanceDirect(IUnknown* module, IKSWorkflowCondition** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkflowCondition(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkflowCondition::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                        IUnknown* transition, const OLECHAR* name, IKSWorkflowCondition** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkflowCondition> made;
  made.Attach(new (std::nothrow) CKSWorkflowCondition(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_WORKFLOWCONDITIONALREADYEXISTS, kIdsConditionBaseName,
                          kIdsConditionDisplayBaseName, kKsConditionOwnerLink, transition);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkflowCondition*>(made.Detach());
  return S_OK;
}

// A condition is part of its transition's workflow definition, the vault's configuration: every write of it needs
// the right to change the configuration, wherever it is linked (KsCheckConfigurationWrite).
HRESULT CKSWorkflowCondition::CheckWrite() { return KsCheckConfigurationWrite(*this, kNotBound); }

HRESULT CKSWorkflowCondition::get_PropertyDef(DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_INVALIDARG);
  return CKSPropertyFilter::get_PropertyDef(def);
}

HRESULT CKSWorkflowCondition::get_Value(VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  return CKSPropertyFilter::get_Value(value);
}

HRESULT CKSWorkflowCondition::get_Scope(LONG* scope) {
  if (!scope) return Error().Raise(E_POINTER);
  *scope = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(kIdsScopeProperty, scope);
}

HRESULT CKSWorkflowCondition::put_Scope(LONG scope) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return PutPropertyLong(kIdsScopeProperty, scope);
}

HRESULT CKSWorkflowCondition::get_CanBeOverridden(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(kIdsCanBeOverriddenProperty, value);
}

HRESULT CKSWorkflowCondition::put_CanBeOverridden(VARIANT_BOOL value) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return PutPropertyBool(kIdsCanBeOverriddenProperty, value ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSWorkflowCondition::get_Explanation(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsExplanationProperty, text);
}

HRESULT CKSWorkflowCondition::put_Explanation(BSTR text) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return PutPropertyString(kIdsExplanationProperty, text ? text : u"");
}

}  // namespace edm
