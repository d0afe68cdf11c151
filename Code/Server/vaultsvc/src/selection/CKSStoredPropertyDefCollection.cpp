#include "CKSStoredPropertyDefCollection.h"

#include "KsModelIds.h"
#include "edm/KsSearchIds.h"
#include "edm/KsSectionEnvironment.h"
#include "selection/KsSelectionIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsEnvironment.h>

#include <new>

namespace edm {

CKSStoredPropertyDefCollection::CKSStoredPropertyDefCollection(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsPlainWrapper), module) {
  InitModelClass(IID_IKSStoredPropertyDefCollection, static_cast<IKSStoredPropertyDefCollection*>(this));
}

void* CKSStoredPropertyDefCollection::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSStoredPropertyDefCollection) {
    return static_cast<IKSStoredPropertyDefCollection*>(this);
  }
  if (iid == IID_IKSPropertyDefContainer) return static_cast<IKSPropertyDefContainer*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSStoredPropertyDefCollection::CreateInstanceDirect(IUnknown* module, IUnknown** out) {
  if (!out) return E_POINTER;
  CKSStoredPropertyDefCollection* made = new (std::nothrow) CKSStoredPropertyDefCollection(module);
  *out = made ? static_cast<IKSStoredPropertyDefCollection*>(made) : nullptr;
  return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSStoredPropertyDefCollection::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                                  IUnknown* owner, const OLECHAR* name,
                                                  IKSStoredPropertyDefCollection** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSStoredPropertyDefCollection> made;
  made.Attach(new (std::nothrow) CKSStoredPropertyDefCollection(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_SPDCALREADYEXISTS, kIdsStoredPropertyDefCollectionBaseName,
                          kIdsStoredPropertyDefCollectionDisplayBaseName, kKsPropertyDefCollectionsLink, owner);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSStoredPropertyDefCollection*>(made.Detach());
  return S_OK;
}

HRESULT CKSStoredPropertyDefCollection::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsStoredPropertyDefCollectionClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSStoredPropertyDefCollection::get_Name(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject()) : hr;
}

HRESULT CKSStoredPropertyDefCollection::get_DisplayName(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject()) : hr;
}

HRESULT CKSStoredPropertyDefCollection::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = Rename(1, &kKsPropertyDefCollectionsLink, text, KSEDM_E_SPDCALREADYEXISTS, FALSE);
  return hr == KSEDM_E_SPDCALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
}

HRESULT CKSStoredPropertyDefCollection::get_ID(BSTR* id) {
  HRESULT hr = Start(id);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject()) : hr;
}

HRESULT CKSStoredPropertyDefCollection::get_PropertyDefs(IKSTableViewCollection** definitions) {
  HRESULT hr = Start(definitions);
  if (FAILED(hr)) return hr;
  return KsOwnedCollection(*this, kKsPropertyDefCollectionMemberLink, GUID_NULL, IID_DKSPropertyDef2,
                           kIdsPropertyDefPropertySet, definitions);
}

HRESULT CKSStoredPropertyDefCollection::get_Environment(IDispatch** environment) {
  HRESULT hr = Start(environment);
  if (FAILED(hr)) return hr;
  ComPtr<IKSEDMEnvironment> found;
  hr = KsGetSectionEnvironment(Error(), GetSection(), &found);
  if (FAILED(hr)) return hr;
  return Error().Ask(found.Get(), IID_IDispatch, environment);
}

HRESULT CKSStoredPropertyDefCollection::get__NewEnum(IUnknown** enumerator) {
  HRESULT hr = Start(enumerator);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> definitions;
  if (FAILED(hr = get_PropertyDefs(&definitions))) return hr;
  return Error().TakeOverFailure(definitions->get__NewEnum(enumerator), definitions.Get());
}

HRESULT CKSStoredPropertyDefCollection::EnumPropertyDefs(IEnumVARIANT** enumerator) {
  ComPtr<IUnknown> made;
  HRESULT hr = get__NewEnum(&made);
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IEnumVARIANT, enumerator);
}

HRESULT CKSStoredPropertyDefCollection::GetDefinitionLinkClass(GUID* linkClass) {
  if (!linkClass) return Error().Raise(E_INVALIDARG);
  *linkClass = GUID_NULL;
  if (!Bound()) return NotBound();
  *linkClass = kKsPropertyDefCollectionMemberLink;
  return S_OK;
}

// The list keeps the order of its member links: no chain of its own.
HRESULT CKSStoredPropertyDefCollection::GetDefinitionOrderKey(GUID* linkClass) {
  if (!linkClass) return Error().Raise(E_INVALIDARG);
  *linkClass = GUID_NULL;
  return Bound() ? S_OK : NotBound();
}

HRESULT CKSStoredPropertyDefCollection::GetDefinitionsView(IUnknown** view) {
  HRESULT hr = Start(view);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> definitions;
  if (FAILED(hr = get_PropertyDefs(&definitions))) return hr;
  return Error().Ask(definitions.Get(), IID_IKSTableViewROCollection, view);
}

}  // namespace edm
