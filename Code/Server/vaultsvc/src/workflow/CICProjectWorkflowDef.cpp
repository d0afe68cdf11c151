#include "CICProjectWorkflowDef.h"

#include "privileges/KsConfigurationChange.h"
#include "workflow/KsPartProperties.h"
#include "KsWorkflowGraph.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowPartNames.h"

#include <Com/ComBase.h>
#include <Com/OleAuto.h>

#include <new>

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWDEFNOTINITIALIZED;

}  // namespace

CICProjectWorkflowDef::CICProjectWorkflowDef(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsProjectWorkflowDefPropertySet), module) {
  InitModelClass(IID_IICProjectWorkflowDef, static_cast<IICProjectWorkflowDef*>(this));
}

void* CICProjectWorkflowDef::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IICProjectWorkflowDef) {
    return static_cast<IICProjectWorkflowDef*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CICProjectWorkflowDef::CreateInstanceDirect(IUnknown* module, IICProjectWorkflowDef** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CICProjectWorkflowDef(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CICProjectWorkflowDef::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* project,
                                         const OLECHAR* name, IICProjectWorkflowDef** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CICProjectWorkflowDef> made;
  made.Attach(new (std::nothrow) CICProjectWorkflowDef(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_WORKFLOWDEFALREADYEXISTS, kIdsProjectDefinitionBaseName,
                          kIdsProjectDefinitionDisplayBaseName, kKsProjectWorkflowDefLink, project);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IICProjectWorkflowDef*>(made.Detach());
  return S_OK;
}

HRESULT CICProjectWorkflowDef::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  return KsGetPartClassId(*this, CLSID_ICProjectWorkflowDef, text);
}

// ---- Settings and owner

HRESULT CICProjectWorkflowDef::get_GUIData(VARIANT* data) {
  if (!data) return Error().Raise(E_INVALIDARG);
  VariantInit(data);
  if (!Bound()) return NotBound();
  return KsGetEditorData(*this, data);
}

HRESULT CICProjectWorkflowDef::put_GUIData(VARIANT data) {
  if (!Bound()) return NotBound();
  return KsPutEditorData(*this, data);
}

HRESULT CICProjectWorkflowDef::get_ManagerOption(LONG* option) {
  return KsGetPartLong(*this, kNotBound, kIdsManagerSelectionProperty, option);
}

HRESULT CICProjectWorkflowDef::put_ManagerOption(LONG option) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (option != 0 && option != 1) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsManagerSelectionProperty, option);
}

HRESULT CICProjectWorkflowDef::get_ProjectDefinition(IDispatch** definition) {
  return KsGetPartDefinition(*this, kNotBound, kKsProjectWorkflowDefLink, IID_IICProjectDefinition, definition);
}

}  // namespace edm
