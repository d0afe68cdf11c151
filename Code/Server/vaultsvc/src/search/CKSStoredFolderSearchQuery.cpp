#include "CKSStoredFolderSearchQuery.h"

#include "workflow/KsWorkflowMakers.h"
#include "edm/KsFoldNameIntoGuid.h"
#include "KsModelIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "edm/KsSearchIds.h"
#include "edm/KsSectionEnvironment.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <vaultsvc/KsEnvironment.h>

#include <new>

namespace edm {

CKSStoredFolderSearchQuery::CKSStoredFolderSearchQuery(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsFolderSearchQueryPropertySet), module) {
  InitModelClass(IID_IKSStoredFolderSearchQuery, static_cast<IKSStoredFolderSearchQuery*>(this));
}

void* CKSStoredFolderSearchQuery::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFolderSearchQuery ||
      iid == IID_IKSFolderSearchQuery2 || iid == IID_IKSStoredFolderSearchQuery) {
    return static_cast<IKSStoredFolderSearchQuery*>(this);
  }
  if (iid == IID_IKSSearchArea) return static_cast<IKSSearchArea*>(this);
  if (iid == IID_IKSPropertySource) return static_cast<IKSPropertySource*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSStoredFolderSearchQuery::CreateInstanceDirect(IUnknown* module, IUnknown** out) {
  if (!out) return E_POINTER;
  CKSStoredFolderSearchQuery* made = new (std::nothrow) CKSStoredFolderSearchQuery(module);
  *out = made ? static_cast<IKSStoredFolderSearchQuery*>(made) : nullptr;
  return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSStoredFolderSearchQuery::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                              IUnknown* owner, const OLECHAR* name, IKSStoredFolderSearchQuery** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSStoredFolderSearchQuery> made;
  made.Attach(new (std::nothrow) CKSStoredFolderSearchQuery(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  GUID link = GUID_NULL;
  if (SUCCEEDED(hr)) hr = made->ScopeLink(&link);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_FOLDERSEARCHQUERYALREADYEXISTS, kIdsFolderSearchQueryBaseName,
                          kIdsFolderSearchQueryDisplayBaseName, link, owner);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSStoredFolderSearchQuery*>(made.Detach());
  return S_OK;
}

HRESULT CKSStoredFolderSearchQuery::ScopeLink(GUID* link) {
  if (!link) return Error().Raise(E_POINTER);
  if (!Bound()) return Error().Raise(E_UNEXPECTED);
  BStr user;
  HRESULT hr = GetSection()->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  GUID folded = kKsStoredFolderSearchQueriesLink;
  hr = KsFoldNameIntoGuid(Error(), user.Get() ? user.Get() : u"", &folded);
  if (SUCCEEDED(hr)) *link = folded;
  return hr;
}

HRESULT CKSStoredFolderSearchQuery::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsStoredFolderSearchQueryClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Filters and folder types

HRESULT CKSStoredFolderSearchQuery::get_PropertyFilters(IKSTableViewCollection** filters) {
  HRESULT hr = Start(filters);
  if (FAILED(hr)) return hr;
  return KsOwnedCollection(*this, kKsPropertyFilterOwnerLink, GUID_NULL, IID_IKSPropertyFilter, kIdsFilterPropertySet,
                           filters);
}

HRESULT CKSStoredFolderSearchQuery::NewPropertyFilter(BSTR name, IKSPropertyFilter** filter) {
  HRESULT hr = Start(filter);
  if (FAILED(hr)) return hr;
  return KsNewPropertyFilter(*this, kIdsFilterClass, kKsPropertyFilterOwnerLink, name, filter);
}

HRESULT CKSStoredFolderSearchQuery::GetPropertyFilter(BSTR id, IKSPropertyFilter** filter) {
  HRESULT hr = Start(filter);
  if (FAILED(hr)) return hr;
  // Only this query's own filters: another owner's filter is changed through its owner.
  return KsOpenOwnedObject(*this, id, kKsPropertyFilterOwnerLink, IID_IKSPropertyFilter,
                           reinterpret_cast<void**>(filter));
}

HRESULT CKSStoredFolderSearchQuery::get_FolderTypes(IKSTableViewCollection** types) {
  HRESULT hr = Start(types);
  if (FAILED(hr)) return hr;
  return KsOwnedCollection(*this, kKsInterlockFolderTypeLink, GUID_NULL, kFolderTypeIid, kIdsFolderTypePropertySet,
                           types);
}

// ---- Settings

HRESULT CKSStoredFolderSearchQuery::get_LogicalOr(VARIANT_BOOL* value) {
  HRESULT hr = Start(value);
  return SUCCEEDED(hr) ? GetPropertyBool(kIdsFolderFilterLogicalOr, value) : hr;
}

HRESULT CKSStoredFolderSearchQuery::put_LogicalOr(VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  return PutPropertyBool(kIdsFolderFilterLogicalOr, value ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSStoredFolderSearchQuery::get_Wildcard(BSTR* pattern) {
  HRESULT hr = Start(pattern);
  return SUCCEEDED(hr) ? GetPropertyString(kIdsWildcard, pattern) : hr;
}

HRESULT CKSStoredFolderSearchQuery::put_Wildcard(BSTR pattern) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsWildcard, pattern ? pattern : u"");
}

HRESULT CKSStoredFolderSearchQuery::get_ExcludeBasicFolders(VARIANT_BOOL* exclude) {
  HRESULT hr = Start(exclude);
  return SUCCEEDED(hr) ? GetPropertyBool(kIdsExcludeBasicFolders, exclude) : hr;
}

HRESULT CKSStoredFolderSearchQuery::put_ExcludeBasicFolders(VARIANT_BOOL exclude) {
  if (!Bound()) return NotBound();
  return PutPropertyBool(kIdsExcludeBasicFolders, exclude ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSStoredFolderSearchQuery::put_SearchArea(LONG area, BSTR folderPath) {
  if (!Bound()) return NotBound();
  if (area < 0 || area > 2) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutPropertyLong(kIdsSearchArea, area);
  return SUCCEEDED(hr) ? PutPropertyString(kIdsLimitToFolderPath, folderPath ? folderPath : u"") : hr;
}

HRESULT CKSStoredFolderSearchQuery::get_SearchArea(LONG* area) {
  HRESULT hr = Start(area);
  return SUCCEEDED(hr) ? GetPropertyLong(kIdsSearchArea, area) : hr;
}

HRESULT CKSStoredFolderSearchQuery::get_LimitToFolderPath(BSTR* folderPath) {
  HRESULT hr = Start(folderPath);
  return SUCCEEDED(hr) ? GetPropertyString(kIdsLimitToFolderPath, folderPath) : hr;
}

HRESULT CKSStoredFolderSearchQuery::GetPropertyDefs(IDispatch** definitions) {
  HRESULT hr = Start(definitions);
  if (FAILED(hr)) return hr;
  ComPtr<IKSEDMEnvironment> environment;
  hr = KsGetSectionEnvironment(Error(), GetSection(), &environment);
  if (FAILED(hr)) return hr;
  hr = environment->get_FolderTypePropertyDefsTableView(definitions);
  return Error().TakeOverFailure(hr, environment.Get());
}

// ---- Names

HRESULT CKSStoredFolderSearchQuery::get_Name(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject()) : hr;
}

HRESULT CKSStoredFolderSearchQuery::get_DisplayName(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject()) : hr;
}

HRESULT CKSStoredFolderSearchQuery::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  GUID link = GUID_NULL;
  HRESULT hr = ScopeLink(&link);
  if (FAILED(hr)) return hr;
  const OLECHAR* text = name ? name : u"";
  hr = Rename(1, &link, text, KSEDM_E_FOLDERSEARCHQUERYALREADYEXISTS, FALSE);
  return hr == KSEDM_E_FOLDERSEARCHQUERYALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
}

HRESULT CKSStoredFolderSearchQuery::get_ID(BSTR* id) {
  HRESULT hr = Start(id);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject()) : hr;
}

}  // namespace edm
