#include "CICWorkflowInterlockCondition.h"

#include "privileges/KsConfigurationChange.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"
#include "edm/KsEdmStrings.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <new>

namespace edm {

namespace {

// A condition is part of its workflow definition, the vault's configuration: every write of it needs the right to
// change the configuration (KsCheckConfigurationWrite).
// kNotBound: its error while the condition is not bound.
constexpr HRESULT kNotBound = KSEDM_E_WFINTERLOCKCONDITIONNOTINITIALIZED;

}  // namespace

CICWorkflowInterlockCondition::CICWorkflowInterlockCondition(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsInterlockConditionPropertySet), module) {
  InitModelClass(IID_IICWorkflowInterlockCondition, static_cast<IICWorkflowInterlockCondition*>(this));
}

void* CICWorkflowInterlockCondition::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IICWorkflowInterlockCondition) {
    return static_cast<IICWorkflowInterlockCondition*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CICWorkflowInterlockCondition::CreateInstanceDirect(IUnknown* module, IICWorkflowInterlockCondition** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CICWorkflowInterlockCondition(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CICWorkflowInterlockCondition::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                                 IUnknown* transition, const OLECHAR* interlockName, LONG location,
                                                 VARIANT_BOOL defaultResult, IICWorkflowInterlockCondition** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CICWorkflowInterlockCondition> made;
  made.Attach(new (std::nothrow) CICWorkflowInterlockCondition(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(nullptr, KSEDM_E_WFINTERLOCKCONDITIONALREADYEXISTS, kIdsInterlockConditionBaseName,
                          kIdsInterlockConditionDisplayBaseName, kKsInterlockConditionOwnerLink, transition);
  }
  if (SUCCEEDED(hr)) hr = made->put_InterlockName(const_cast<BSTR>(interlockName));
  if (SUCCEEDED(hr)) hr = made->put_InterlockLocation(location);
  if (SUCCEEDED(hr)) hr = made->put_DefaultResult(defaultResult);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IICWorkflowInterlockCondition*>(made.Detach());
  return S_OK;
}

HRESULT CICWorkflowInterlockCondition::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(CLSID_ICWorkflowInterlockCondition, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CICWorkflowInterlockCondition::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CICWorkflowInterlockCondition::get_InterlockLocation(LONG* location) {
  if (!location) return Error().Raise(E_POINTER);
  *location = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(kIdsInterlockLocationProperty, location);
}

HRESULT CICWorkflowInterlockCondition::put_InterlockLocation(LONG location) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (!IsValidLocation(location)) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsInterlockLocationProperty, location);
}

HRESULT CICWorkflowInterlockCondition::get_InterlockName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsInterlockNameProperty, name);
}

HRESULT CICWorkflowInterlockCondition::put_InterlockName(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return PutPropertyString(kIdsInterlockNameProperty, name ? name : u"");
}

HRESULT CICWorkflowInterlockCondition::get_DefaultResult(VARIANT_BOOL* result) {
  if (!result) return Error().Raise(E_POINTER);
  *result = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(kIdsInterlockDefaultResultProperty, result);
}

HRESULT CICWorkflowInterlockCondition::put_DefaultResult(VARIANT_BOOL result) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return PutPropertyBool(kIdsInterlockDefaultResultProperty, result ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CICWorkflowInterlockCondition::get_NextCondition(IICWorkflowInterlockCondition** next) {
  if (!next) return Error().Raise(E_POINTER);
  *next = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsInterlockConditionOrderLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();  // the last condition of its list
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(wrapper.Get(), IID_IICWorkflowInterlockCondition, next);
}

HRESULT CICWorkflowInterlockCondition::get_Index(LONG* index) {
  if (!index) return Error().Raise(E_POINTER);
  *index = 0;
  if (!Bound()) return NotBound();
  // The transition's ordered list, read directly from the transition's object: the very list its interlock
  // filter hands out, found without the transition's model object. A list of its own would be another one, which
  // a section that keeps its lists would not see the filter change.
  ComPtr<IKSObject> transition;
  HRESULT hr = PersistentObject()->GetUniqueParent(kKsInterlockConditionOwnerLink, &transition);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IInternalKSObject2> parent;
  hr = Error().Ask(transition.Get(), IID_IInternalKSObject2, parent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> list;
  hr = KsChildCollection(*this, parent.Get(), kKsInterlockConditionOwnerLink, kKsInterlockConditionOrderLink,
                         IID_IICWorkflowInterlockCondition, KsLoadStringCached(kIdsInterlockConditionPropertySet),
                         &list);
  if (FAILED(hr)) return hr;
  VARIANT key;
  key.vt = VT_BSTR;
  key.bstrVal = nullptr;
  hr = PersistentObject()->GetIDText(&key.bstrVal);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  hr = list->IndexOf(key, index);
  SysFreeString(key.bstrVal);
  return FAILED(hr) ? Error().TakeOver(hr, list.Get()) : S_OK;
}

}  // namespace edm
