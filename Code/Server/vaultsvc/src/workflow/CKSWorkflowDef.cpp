#include "CKSWorkflowDef.h"

#include "KsWorkflowIds.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <new>
#include <string>
#include <string_view>

namespace edm {

namespace {

// The raw attribute that keeps the client editor's data.
constexpr OLECHAR kGuiDataAttribute[] = u"_GUIDATA";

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

HRESULT CKSWorkflowDef::RenamePrivileges(const OLECHAR* oldName, const OLECHAR* newName) {
  ComPtr<IUnknown> metaStore;
  HRESULT hr = GetMetaStoreObject(&metaStore);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> store;
  hr = Error().Ask(metaStore.Get(), IID_IKSObject, store.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  for (const char16_t* key : kDefinitionPrivilegeKeys) {
    BStr oldKey((std::u16string(key) + u"_" + oldName).c_str());
    BStr newKey((std::u16string(key) + u"_" + newName).c_str());
    if (!oldKey.Get() || !newKey.Get()) return Error().Raise(E_OUTOFMEMORY);
    ComPtr<IKSObject> privilege;
    hr = store->FindChildByInternalName(kKsPrivilegesLink, oldKey.Get(), &privilege);
    if (hr == KSOM_E_OBJECTNOTFOUND) {
      Error().ClearErrorInfo();  // a vault without that privilege has nothing to keep in step
      continue;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, store.Get());
    hr = privilege->PutInternalName(newKey.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, privilege.Get());
  }
  return S_OK;
}

HRESULT CKSWorkflowDef::put_Name(BSTR name) {
  if (!Bound()) return NotBound();
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = CheckNameUniqueUnvalidated(PersistentObject(), 1, &kKsDefinitionEnvironmentLink, text,
                                          KSEDM_E_WORKFLOWDEFALREADYEXISTS);
  if (hr == KSEDM_E_WORKFLOWDEFALREADYEXISTS) return Error().Raise(hr, 0, text);
  if (FAILED(hr)) return hr;
  BStr current;
  hr = PersistentObject()->GetInternalName(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (current.View() == std::u16string_view(text)) return S_OK;
  const std::u16string oldName(current.View());
  BStr newName(text);
  if (!newName.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = RenamePrivileges(oldName.c_str(), text);
  if (SUCCEEDED(hr)) {
    hr = PersistentObject()->PutInternalName(newName.Get());
    if (FAILED(hr)) Error().TakeOver(hr, PersistentObject());
  }
  // The privileges and the name never part ways: a half-made rename is not kept.
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CKSWorkflowDef::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSWorkflowDef::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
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
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsDefinitionDescriptionProperty, text);
}

HRESULT CKSWorkflowDef::put_Description(BSTR text) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsDefinitionDescriptionProperty, text ? text : u"");
}

HRESULT CKSWorkflowDef::get_ManagerOption(LONG* option) {
  if (!option) return Error().Raise(E_INVALIDARG);
  *option = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(kIdsManagerSelectionProperty, option);
}

HRESULT CKSWorkflowDef::put_ManagerOption(LONG option) {
  if (!Bound()) return NotBound();
  if (option != 0 && option != 1) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsManagerSelectionProperty, option);
}

HRESULT CKSWorkflowDef::get_GUIData(VARIANT* data) {
  if (!data) return Error().Raise(E_INVALIDARG);
  VariantInit(data);
  if (!Bound()) return NotBound();
  BStr name(kGuiDataAttribute);
  if (!name.Get()) return Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = PersistentObject()->GetAttribute(name.Get(), data);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSWorkflowDef::put_GUIData(VARIANT data) {
  if (!Bound()) return NotBound();
  BStr name(kGuiDataAttribute);
  if (!name.Get()) return Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = PersistentObject()->SetAttribute(1, 2, name.Get(), data);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

}  // namespace edm
