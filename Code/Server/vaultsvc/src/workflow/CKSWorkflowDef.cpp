#include "CKSWorkflowDef.h"

#include "privileges/KsConfigurationChange.h"
#include "workflow/KsPartProperties.h"
#include "workflow/KsRenameWithPrivileges.h"
#include "KsWorkflowGraph.h"
#include "workflow/KsWorkflowIds.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <iterator>
#include <new>

namespace edm {

namespace {

// A definition is the vault's configuration: every write of it needs the right to change the configuration
// (KsCheckConfigurationWrite). kNotBound: its error while the definition is not bound.
constexpr HRESULT kNotBound = KSEDM_E_WORKFLOWDEFNOTINITIALIZED;

}  // namespace

CKSWorkflowDef::CKSWorkflowDef(IUnknown* module) : CKSEDMBase(static_cast<LONG>(kIdsDefinitionPropertySet), module) {
  InitModelClass(IID_IKSWorkflowDef, static_cast<IKSWorkflowDef*>(this));
}

void* CKSWorkflowDef::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkflowDef) {
    return static_cast<IKSWorkflowDef*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSWorkflowDef::CreateInstanceDirect(IUnknown* module, IKSWorkflowDef** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkflowDef(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkflowDef::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                  const OLECHAR* name, IKSWorkflowDef** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkflowDef> made;
  made.Attach(new (std::nothrow) CKSWorkflowDef(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_WORKFLOWDEFALREADYEXISTS, kIdsDefinitionBaseName,
                          kIdsDefinitionDisplayBaseName, kKsDefinitionEnvironmentLink, environment);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkflowDef*>(made.Detach());
  return S_OK;
}

HRESULT CKSWorkflowDef::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(CLSID_KSWorkflowDef, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Names

HRESULT CKSWorkflowDef::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSWorkflowDef::put_Name(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsRenameWithPrivileges(*this, kKsDefinitionEnvironmentLink, KSEDM_E_WORKFLOWDEFALREADYEXISTS,
                                kDefinitionPrivilegeKeys, std::size(kDefinitionPrivilegeKeys), name ? name : u"");
}

HRESULT CKSWorkflowDef::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSWorkflowDef::put_DisplayName(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = Rename(1, &kKsDefinitionEnvironmentLink, text, KSEDM_E_WORKFLOWDEFALREADYEXISTS, FALSE);
  // The clash is reported with the environment's name first; the message names only the clashing name.
  return hr == KSEDM_E_WORKFLOWDEFALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
}

HRESULT CKSWorkflowDef::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

// ---- Settings

HRESULT CKSWorkflowDef::get_Description(BSTR* text) {
  return KsGetPartString(*this, KSEDM_E_WORKFLOWDEFNOTINITIALIZED, kIdsDefinitionDescriptionProperty, text);
}

HRESULT CKSWorkflowDef::put_Description(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, KSEDM_E_WORKFLOWDEFNOTINITIALIZED, kIdsDefinitionDescriptionProperty, text);
}

HRESULT CKSWorkflowDef::get_ManagerOption(LONG* option) {
  return KsGetPartLong(*this, KSEDM_E_WORKFLOWDEFNOTINITIALIZED, kIdsManagerSelectionProperty, option);
}

HRESULT CKSWorkflowDef::put_ManagerOption(LONG option) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (option != 0 && option != 1) return Error().Raise(E_INVALIDARG);
  return KsPutPartLong(*this, KSEDM_E_WORKFLOWDEFNOTINITIALIZED, kIdsManagerSelectionProperty, option);
}

HRESULT CKSWorkflowDef::get_GUIData(VARIANT* data) {
  if (!data) return Error().Raise(E_INVALIDARG);
  VariantInit(data);
  if (!Bound()) return NotBound();
  return KsGetEditorData(*this, data);
}

HRESULT CKSWorkflowDef::put_GUIData(VARIANT data) {
  if (!Bound()) return NotBound();
  return KsPutEditorData(*this, data);
}

}  // namespace edm
