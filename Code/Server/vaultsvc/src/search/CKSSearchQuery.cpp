#include "CKSSearchQuery.h"

#include "KsColumnSet.h"
#include "doctype/KsDocTypeIds.h"
#include "edm/KsFoldNameIntoGuid.h"
#include "KsModelIds.h"
#include "workflow/KsRenameWithPrivileges.h"
#include "edm/KsSearchIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <iterator>
#include <new>

namespace edm {

namespace {

// The key of a shared query's privilege, qualified by the query's internal name.
const char16_t* const kExecutePrivilegeKeys[] = {u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE"};
// A never-set quick search operator reads as "begins with".
constexpr LONG kDefaultQuickSearchOperator = 13;

}  // namespace

CKSSearchQuery::CKSSearchQuery(IUnknown* module, bool global)
    : CKSDocumentFilter(static_cast<LONG>(kIdsStoredSearchQueryPropertySet), module), global_(global) {
  InitModelClass(global ? IID_IKSGlobalSearchQuery : IID_IKSStoredSearchQuery,
                 static_cast<IKSGlobalSearchQuery*>(this));
}

void* CKSSearchQuery::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSDocumentFilter || iid == IID_IKSSearchQuery ||
      iid == IID_IKSStoredSearchQuery || (global_ && iid == IID_IKSGlobalSearchQuery)) {
    return static_cast<IKSGlobalSearchQuery*>(this);
  }
  if (iid == IID_IKSSearchArea) return static_cast<IKSSearchArea*>(this);
  if (iid == IID_IKSFilterChangedDocuments) return static_cast<IKSFilterChangedDocuments*>(this);
  if (iid == IID_IKSHybridPartsFilter) return static_cast<IKSHybridPartsFilter*>(this);
  return CKSDocumentFilter::GetInterface(iid);
}

// ---- Creation

HRESULT CKSSearchQuery::CreateInstanceDirect(IUnknown* module, IUnknown** out) {
  if (!out) return E_POINTER;
  CKSSearchQuery* made = new (std::nothrow) CKSSearchQuery(module, false);
  *out = made ? static_cast<IKSGlobalSearchQuery*>(made) : nullptr;
  return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSSearchQuery::CreateGlobalInstanceDirect(IUnknown* module, IUnknown** out) {
  if (!out) return E_POINTER;
  CKSSearchQuery* made = new (std::nothrow) CKSSearchQuery(module, true);
  *out = made ? static_cast<IKSGlobalSearchQuery*>(made) : nullptr;
  return made ? S_OK : E_OUTOFMEMORY;
}

template <class Face>
HRESULT CKSSearchQuery::CreateNew(CKSError& creator, IUnknown* module, bool global, IUnknown* newObject,
                                  IUnknown* owner, const OLECHAR* name, Face** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSSearchQuery> made;
  made.Attach(new (std::nothrow) CKSSearchQuery(module, global));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  GUID link = GUID_NULL;
  if (SUCCEEDED(hr)) hr = made->ScopeLink(&link);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_SEARCHQUERYALREADYEXISTS, kIdsSearchQueryBaseName,
                          kIdsSearchQueryDisplayBaseName, link, owner);
  }
  if (SUCCEEDED(hr) && global) {
    ComPtr<IDispatch> columns;
    hr = made->get_PropertyDefCollection(&columns);
    // The stored column sets are made by the environment; while it cannot make them the query has none yet
    // and gets one on first use.
    if (hr == E_NOTIMPL) {
      made->Error().ClearErrorInfo();
      hr = S_OK;
    }
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSGlobalSearchQuery*>(made.Detach());
  return S_OK;
}

HRESULT CKSSearchQuery::CreateStored(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                                     const OLECHAR* name, IKSStoredSearchQuery** out) {
  return CreateNew(creator, module, false, newObject, owner, name, out);
}

HRESULT CKSSearchQuery::CreateGlobal(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                                     const OLECHAR* name, IKSGlobalSearchQuery** out) {
  return CreateNew(creator, module, true, newObject, owner, name, out);
}

HRESULT CKSSearchQuery::ScopeLink(GUID* link) {
  if (!link) return Error().Raise(E_POINTER);
  if (!Bound()) return Error().Raise(E_UNEXPECTED);
  if (global_) {
    *link = kKsGlobalSearchQueriesLink;
    return S_OK;
  }
  BStr user;
  HRESULT hr = GetSection()->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  GUID folded = kKsStoredSearchQueriesLink;
  hr = KsFoldNameIntoGuid(Error(), user.Get() ? user.Get() : u"", &folded);
  if (SUCCEEDED(hr)) *link = folded;
  return hr;
}

HRESULT CKSSearchQuery::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(global_ ? kKsGlobalSearchQueryClassId : kKsStoredSearchQueryClassId, buffer, 40)) {
    return Error().Raise(E_UNEXPECTED);
  }
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Document filter

HRESULT CKSSearchQuery::get_PropertyFilters(IDispatch** filters) {
  return Bound() ? FilterPropertyFilters(filters) : NotBound(filters);
}

HRESULT CKSSearchQuery::NewPropertyFilter(BSTR name, IDispatch** filter) {
  return Bound() ? FilterNewPropertyFilter(name, filter) : NotBound(filter);
}

HRESULT CKSSearchQuery::GetPropertyFilter(BSTR id, IDispatch** filter) {
  return Bound() ? FilterGetPropertyFilter(id, filter) : NotBound(filter);
}

HRESULT CKSSearchQuery::get_DocumentTypes(IDispatch** types) {
  return Bound() ? FilterDocumentTypes(types) : NotBound(types);
}

HRESULT CKSSearchQuery::get_ShowOutOfScopeDocs(VARIANT_BOOL* show) {
  if (!Bound()) return NotBound();
  if (!show) return Error().Raise(E_POINTER);
  return FilterGetShowOutOfScopeDocs(show);
}

HRESULT CKSSearchQuery::put_ShowOutOfScopeDocs(VARIANT_BOOL show) {
  return Bound() ? FilterPutShowOutOfScopeDocs(show) : NotBound();
}

// ---- Settings

HRESULT CKSSearchQuery::GetBool(UINT nameId, VARIANT_BOOL* value) {
  if (!Bound()) return NotBound();
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  return GetPropertyBool(nameId, value);
}

HRESULT CKSSearchQuery::PutBool(UINT nameId, VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  return PutPropertyBool(nameId, value ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSSearchQuery::GetLong(UINT nameId, LONG* value) {
  if (!Bound()) return NotBound();
  if (!value) return Error().Raise(E_POINTER);
  *value = 0;
  return GetPropertyLong(nameId, value);
}

HRESULT CKSSearchQuery::PutLong(UINT nameId, LONG value) {
  if (!Bound()) return NotBound();
  return PutPropertyLong(nameId, value);
}

HRESULT CKSSearchQuery::GetText(UINT nameId, BSTR* text, HRESULT nullHr) {
  if (!Bound()) return NotBound();
  if (!text) return Error().Raise(nullHr);
  *text = nullptr;
  return GetPropertyString(nameId, text);
}

HRESULT CKSSearchQuery::PutText(UINT nameId, BSTR text) {
  if (!Bound()) return NotBound();
  return PutPropertyString(nameId, text ? text : u"");
}

HRESULT CKSSearchQuery::get_Wildcard(BSTR* pattern) { return GetText(kIdsWildcard, pattern, E_INVALIDARG); }
HRESULT CKSSearchQuery::put_Wildcard(BSTR pattern) { return PutText(kIdsWildcard, pattern); }
HRESULT CKSSearchQuery::get_ContextGlobal(VARIANT_BOOL* value) { return GetBool(kIdsContextGlobal, value); }
HRESULT CKSSearchQuery::put_ContextGlobal(VARIANT_BOOL value) { return PutBool(kIdsContextGlobal, value); }
HRESULT CKSSearchQuery::get_SortOn(LONG* value) { return GetLong(kIdsSortOn, value); }
HRESULT CKSSearchQuery::put_SortOn(LONG value) { return PutLong(kIdsSortOn, value); }
HRESULT CKSSearchQuery::get_Published(VARIANT_BOOL* value) { return GetBool(kIdsPublished, value); }
HRESULT CKSSearchQuery::put_Published(VARIANT_BOOL value) { return PutBool(kIdsPublished, value); }
HRESULT CKSSearchQuery::get_Caption(BSTR* text) { return GetText(kIdsCaption, text); }
HRESULT CKSSearchQuery::put_Caption(BSTR text) { return PutText(kIdsCaption, text); }
HRESULT CKSSearchQuery::get_AllowQuickSearch(VARIANT_BOOL* value) { return GetBool(kIdsAllowQuickSearch, value); }
HRESULT CKSSearchQuery::put_AllowQuickSearch(VARIANT_BOOL value) { return PutBool(kIdsAllowQuickSearch, value); }
HRESULT CKSSearchQuery::get_ShowPropertyFilters(VARIANT_BOOL* value) { return GetBool(kIdsShowPropertyFilters, value); }
HRESULT CKSSearchQuery::put_ShowPropertyFilters(VARIANT_BOOL value) { return PutBool(kIdsShowPropertyFilters, value); }
HRESULT CKSSearchQuery::get_EditPropertyFilters(VARIANT_BOOL* value) { return GetBool(kIdsEditPropertyFilters, value); }
HRESULT CKSSearchQuery::put_EditPropertyFilters(VARIANT_BOOL value) { return PutBool(kIdsEditPropertyFilters, value); }
HRESULT CKSSearchQuery::get_IncludeHybridParts(VARIANT_BOOL* include) { return GetBool(kIdsIncludeHybridParts, include); }
HRESULT CKSSearchQuery::put_IncludeHybridParts(VARIANT_BOOL include) { return PutBool(kIdsIncludeHybridParts, include); }

HRESULT CKSSearchQuery::get_DefaultQuickSearchOperator(LONG* code) {
  HRESULT hr = GetLong(kIdsDefaultQuickSearchOperator, code);
  if (SUCCEEDED(hr) && *code == 0) *code = kDefaultQuickSearchOperator;
  return hr;
}

// Kept as given: the code is checked where a query runs (the object layer refuses an unknown operator).
HRESULT CKSSearchQuery::put_DefaultQuickSearchOperator(LONG code) { return PutLong(kIdsDefaultQuickSearchOperator, code); }

HRESULT CKSSearchQuery::get_LogicalOr(VARIANT_BOOL* logicalOr) {
  if (!Bound()) return NotBound();
  if (!logicalOr) return Error().Raise(E_POINTER);
  return CKSDocumentFilter::get_LogicalOr(logicalOr);
}

HRESULT CKSSearchQuery::put_LogicalOr(VARIANT_BOOL logicalOr) {
  if (!Bound()) return NotBound();
  return CKSDocumentFilter::put_LogicalOr(logicalOr);
}

HRESULT CKSSearchQuery::GetPropertyDefs(IDispatch** definitions) {
  return Bound() ? CKSDocumentFilter::GetPropertyDefs(definitions) : NotBound(definitions);
}

// ---- Search area, changed since

HRESULT CKSSearchQuery::put_SearchArea(LONG area, BSTR folderPath) {
  if (!Bound()) return NotBound();
  if (area < 0 || area > 2) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutPropertyLong(kIdsSearchArea, area);
  return SUCCEEDED(hr) ? PutPropertyString(kIdsLimitToFolderPath, folderPath ? folderPath : u"") : hr;
}

HRESULT CKSSearchQuery::get_SearchArea(LONG* area) { return GetLong(kIdsSearchArea, area); }
HRESULT CKSSearchQuery::get_LimitToFolderPath(BSTR* folderPath) { return GetText(kIdsLimitToFolderPath, folderPath); }

HRESULT CKSSearchQuery::get_IncludeDocumentsChangedSince(DATE* since) {
  if (!since) return Error().Raise(E_POINTER);
  *since = 0;
  return GetPropertyDate(kIdsChangedSince, since);
}

HRESULT CKSSearchQuery::put_IncludeDocumentsChangedSince(DATE since) {
  return since == 0 ? ClearProperty(kIdsChangedSince) : PutPropertyDate(kIdsChangedSince, since);
}

// ---- Names

HRESULT CKSSearchQuery::get_Name(BSTR* name) {
  if (!Bound()) return NotBound();
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSSearchQuery::get_DisplayName(BSTR* name) {
  if (!Bound()) return NotBound();
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSSearchQuery::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  GUID link = GUID_NULL;
  HRESULT hr = ScopeLink(&link);
  if (FAILED(hr)) return hr;
  const OLECHAR* text = name ? name : u"";
  hr = Rename(1, &link, text, KSEDM_E_SEARCHQUERYALREADYEXISTS, FALSE);
  return hr == KSEDM_E_SEARCHQUERYALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
}

HRESULT CKSSearchQuery::get_ID(BSTR* id) {
  if (!Bound()) return NotBound();
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

// Internal names are unique among the shared queries. Only a shared query's privilege follows its name: a user's
// own query has none, and renaming it must not move the privilege of a shared query that bears the old name.
HRESULT CKSSearchQuery::put_Name(BSTR name) {
  if (!Bound()) return NotBound();
  return KsRenameWithPrivileges(*this, kKsGlobalSearchQueriesLink, KSEDM_E_SEARCHQUERYALREADYEXISTS,
                                kExecutePrivilegeKeys, global_ ? std::size(kExecutePrivilegeKeys) : 0,
                                name ? name : u"");
}

// ---- Result column set

HRESULT CKSSearchQuery::get_PropertyDefCollection(IDispatch** collection) {
  if (!Bound()) return NotBound();
  return KsColumnSet(*this, kKsSearchQueryColumnsLink, collection);
}

}  // namespace edm
