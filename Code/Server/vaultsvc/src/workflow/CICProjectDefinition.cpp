#include "CICProjectDefinition.h"

#include "CICProjectWorkflowDef.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsPartProperties.h"
#include "workflow/KsRenameWithPrivileges.h"
#include "edm/KsClassRegistration.h"
#include "edm/KsSectionEnvironment.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowPartNames.h"

#include <Com/ComBase.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsEnvironment.h>

#include <iterator>
#include <new>

namespace edm {

namespace {

// A project definition, its sub-projects and its interlocks are the vault's configuration: every write of them needs
// the right to change the configuration, as its project workflow's states and transitions do
// (KsCheckConfigurationWrite). kNotBound: its error while the definition is not bound.
constexpr HRESULT kNotBound = KSEDM_E_PROJECTDEFINITIONNOTINITIALIZED;

}  // namespace

CICProjectDefinition::CICProjectDefinition(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsProjectPropertySet), module) {
  InitModelClass(IID_IICProjectDefinition, static_cast<IICProjectDefinition*>(this));
}

void* CICProjectDefinition::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IICProjectDefinition) {
    return static_cast<IICProjectDefinition*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CICProjectDefinition::CreateInstanceDirect(IUnknown* module, IICProjectDefinition** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CICProjectDefinition(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CICProjectDefinition::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                                        const OLECHAR* name, IICProjectDefinition** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CICProjectDefinition> made;
  made.Attach(new (std::nothrow) CICProjectDefinition(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr) && !owner) hr = made->Error().Raise(E_INVALIDARG);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_PROJECTDEFINITIONALREADYEXISTS, kIdsProjectBaseName,
                          kIdsProjectDisplayBaseName, kKsProjectDefinitionEnvironmentLink, owner);
  }
  if (SUCCEEDED(hr)) hr = made->MakeWorkflowDef();
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IICProjectDefinition*>(made.Detach());
  return S_OK;
}

HRESULT CICProjectDefinition::MakeWorkflowDef() {
  ComPtr<IKSObject> object;
  HRESULT hr = KsCreateObjectOfClass(*this, kIdsProjectWorkflowDefClass, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IICProjectWorkflowDef> made;
  hr = CICProjectWorkflowDef::CreateNew(Error(), Module(), object.Get(), PersistentObject(), nullptr, &made);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->AddRelation(nullptr, object.Get(), kKsProjectWorkflowDefLink, 1);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CICProjectDefinition::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  return KsGetPartClassId(*this, CLSID_ICProjectDefinition, text);
}

// ---- Names

HRESULT CICProjectDefinition::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  return KsGetPartName(*this, kNotBound, name);
}

HRESULT CICProjectDefinition::put_Name(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  return KsRenameWithPrivileges(*this, kKsProjectDefinitionEnvironmentLink, KSEDM_E_PROJECTDEFINITIONALREADYEXISTS,
                                kProjectPrivilegeKeys, std::size(kProjectPrivilegeKeys), name);
}

HRESULT CICProjectDefinition::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  return KsGetPartDisplayName(*this, kNotBound, name);
}

HRESULT CICProjectDefinition::put_DisplayName(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  if (!name) return Error().Raise(E_POINTER);
  if (!*name) return Error().Raise(E_INVALIDARG);
  return KsPutPartDisplayName(*this, kNotBound, kKsProjectDefinitionEnvironmentLink,
                              KSEDM_E_PROJECTDEFINITIONALREADYEXISTS, name);
}

HRESULT CICProjectDefinition::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_POINTER);
  return KsGetPartId(*this, kNotBound, id);
}

// ---- Settings

HRESULT CICProjectDefinition::get_Description(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  return KsGetPartString(*this, kNotBound, kIdsStateDescriptionProperty, text);
}

HRESULT CICProjectDefinition::put_Description(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsStateDescriptionProperty, text);
}

HRESULT CICProjectDefinition::get_AllowTopLevel(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  return KsGetPartBool(*this, kNotBound, kIdsAllowTopLevelProperty, value);
}

HRESULT CICProjectDefinition::put_AllowTopLevel(VARIANT_BOOL value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsAllowTopLevelProperty, value);
}

HRESULT CICProjectDefinition::get_Environment(IDispatch** environment) {
  if (!environment) return Error().Raise(E_POINTER);
  *environment = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  ComPtr<IKSEDMEnvironment> made;
  if (SUCCEEDED(hr)) hr = KsGetSectionEnvironment(Error(), section.Get(), &made);
  if (FAILED(hr)) return hr;
  *environment = made.Detach();
  return S_OK;
}

// ---- The workflow and the folder type

HRESULT CICProjectDefinition::get_WorkflowDef(IICProjectWorkflowDef** definition) {
  if (!definition) return Error().Raise(E_POINTER);
  *definition = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsProjectWorkflowDefLink, &child);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(wrapper.Get(), IID_IICProjectWorkflowDef, definition);
}

HRESULT CICProjectDefinition::get_FolderType(IDispatch** folderType) {
  if (!folderType) return Error().Raise(E_POINTER);
  *folderType = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsProjectFolderTypeLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();  // a definition without folder type
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(wrapper.Get(), kFolderTypeIid, folderType);
}

HRESULT CICProjectDefinition::putref_FolderType(IDispatch* folderType) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, kNotBound); FAILED(checked)) return checked;
  ComPtr<IKSObject> typeObject;
  if (folderType) {
    ComPtr<IUnknown> persistent;
    HRESULT hr = KsGetPersistentObjectOf(Error(), folderType, persistent.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, typeObject.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = PersistentObject()->RemoveUniqueChild(kKsProjectFolderTypeLink);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (!typeObject) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, typeObject.Get(), kKsProjectFolderTypeLink, 0);
  if (FAILED(hr)) hr = Error().TakeOver(hr, PersistentObject());
  if (SUCCEEDED(hr)) hr = AddProjectPropertiesToClassOf(typeObject.Get());
  // The old folder type is not given up for a new one that could not be taken on.
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CICProjectDefinition::AddProjectPropertiesToClassOf(IKSObject* folderType) {
  ComPtr<IKSObject> classObject;
  HRESULT hr = folderType->GetUniqueChild(kKsTypeClassLink, &classObject);
  if (FAILED(hr)) return Error().TakeOver(hr, folderType);
  ComPtr<IDispatch> typed;
  hr = classObject->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  ComPtr<IKSClass> cls;
  hr = Error().Ask(typed.Get(), IID_IKSClass, cls.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return KsAddPropertySetsToClass(Error(), PersistentObject(), {&kIdsProjectWorkflowPropertySet, 1}, cls.Get());
}

}  // namespace edm
