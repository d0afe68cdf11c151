#include "CKSExtensionMapping.h"

#include "privileges/KsConfigurationChange.h"
#include "KsModelIds.h"
#include "edm/KsSectionEnvironment.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsEnvironment.h>

#include <new>

namespace edm {

namespace {

constexpr UINT kIdsMappingDisplayBase = 203;        // "New Extension Mapping"
constexpr UINT kIdsMappingBaseName = 204;           // "ExtensionMapping"
constexpr char16_t kDocumentTypeColumns[] = u"KSDocumentTypePropertySet";
constexpr LONG kAllColumns = -3;

}  // namespace

CKSExtensionMapping::CKSExtensionMapping(IUnknown* module) : CKSEDMBase(0, module) {
  InitModelClass(IID_IKSExtensionMapping, static_cast<IKSExtensionMapping*>(this));
}

void* CKSExtensionMapping::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSExtensionMapping)
    return static_cast<IKSExtensionMapping*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSExtensionMapping::CreateObject(IUnknown* module, IKSExtensionMapping** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSExtensionMapping(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSExtensionMapping::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IKSExtensionMapping> made;
  HRESULT hr = CreateObject(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

HRESULT CKSExtensionMapping::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                                       const OLECHAR* name, IKSExtensionMapping** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSExtensionMapping> made;
  made.Attach(new (std::nothrow) CKSExtensionMapping(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) hr = KsCheckConfigurationChange(*made);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_EXTENSIONMAPPINGALREADYEXISTS, kIdsMappingBaseName, kIdsMappingDisplayBase,
                          kKsExtensionMappingsLink, parent);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSExtensionMapping::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsExtensionMappingClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSExtensionMapping::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSExtensionMapping::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

// The present name gives S_FALSE and writes nothing.
HRESULT CKSExtensionMapping::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = KsCheckConfigurationChange(*this);
  if (FAILED(hr)) return hr;
  hr = Rename(1, &kKsExtensionMappingsLink, text, KSEDM_E_EXTENSIONMAPPINGALREADYEXISTS, FALSE);
  if (hr == KSEDM_E_EXTENSIONMAPPINGALREADYEXISTS) return Error().Raise(hr, 0, text);
  return hr;
}

HRESULT CKSExtensionMapping::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

// The mapping's document types, with the document types' columns.
HRESULT CKSExtensionMapping::get_DocumentTypes(IDispatch** types) {
  if (!types) return Error().Raise(E_INVALIDARG);
  *types = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSPropertySet> columns;
  hr = metaStore->GetPropertySet(BStr(kDocumentTypeColumns).Get(), &columns);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  ComPtr<IUnknown> view;
  hr = PersistentObject()->GetChildrenTable(kKsMappedDocumentTypeLink, GUID_NULL, kKsDocumentTypeIid, 0,
                                            columns.Get(), kAllColumns, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return Error().Ask(view.Get(), IID_IDispatch, types);
}

HRESULT CKSExtensionMapping::get_Environment(IDispatch** environment) {
  if (!environment) return Error().Raise(E_POINTER);
  *environment = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return KsGetSectionEnvironment(Error(), section.Get(), reinterpret_cast<IKSEDMEnvironment**>(environment));
}

}  // namespace edm
