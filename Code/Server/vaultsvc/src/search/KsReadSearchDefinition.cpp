#include "KsReadSearchDefinition.h"

#include "CKSError.h"
#include "search/KsCollectionItems.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsSearch.h>

namespace edm {

namespace {

// The property filters: a stored query's from its links, another's from its collection.
HRESULT ReadFilters(CKSError& error, IKSSection* section, IKSSearchQuery* query, KsSearchDefinition* definition) {
  if (definition->object) {
    return KsLinkedModelObjectsAs(error, section, definition->object.Get(), kKsPropertyFilterOwnerLink,
                                  IID_IKSPropertyFilter, &definition->filters);
  }
  ComPtr<IDispatch> filters;
  HRESULT hr = error.TakeOverFailure(query->get_PropertyFilters(&filters), query);
  return SUCCEEDED(hr) ? KsCollectionItemsAs(error, filters.Get(), IID_IKSPropertyFilter, &definition->filters) : hr;
}

HRESULT ReadFilterPart(CKSError& error, IKSSection* section, IKSSearchQuery* query, KsSearchDefinition* definition) {
  HRESULT hr = ReadFilters(error, section, query, definition);
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(query->get_ShowOutOfScopeDocs(&flag), query);
  definition->outOfScope = flag != VARIANT_FALSE;
  ComPtr<IKSDocumentFilterEx> ex;
  if (SUCCEEDED(hr) && SUCCEEDED(query->QueryInterface(IID_IKSDocumentFilterEx, reinterpret_cast<void**>(&ex)))) {
    flag = VARIANT_FALSE;
    hr = error.TakeOverFailure(ex->get_LogicalOr(&flag), ex.Get());
    definition->logicalOr = flag != VARIANT_FALSE;
  }
  BStr pattern;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(query->get_Wildcard(&pattern), query);
  if (SUCCEEDED(hr)) definition->wildcard = pattern.View();
  return hr;
}

HRESULT ReadOptionalParts(CKSError& error, IKSSearchQuery* query, KsSearchDefinition* definition) {
  HRESULT hr = S_OK;
  ComPtr<IKSSearchArea> area;
  if (SUCCEEDED(query->QueryInterface(IID_IKSSearchArea, reinterpret_cast<void**>(&area)))) {
    hr = error.TakeOverFailure(area->get_SearchArea(&definition->searchArea), area.Get());
    BStr path;
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(area->get_LimitToFolderPath(&path), area.Get());
    if (SUCCEEDED(hr)) definition->areaPath = path.View();
  }
  ComPtr<IKSFilterChangedDocuments> changed;
  if (SUCCEEDED(hr) &&
      SUCCEEDED(query->QueryInterface(IID_IKSFilterChangedDocuments, reinterpret_cast<void**>(&changed)))) {
    hr = error.TakeOverFailure(changed->get_IncludeDocumentsChangedSince(&definition->changedSince), changed.Get());
  }
  ComPtr<IKSHybridPartsFilter> hybrid;
  if (SUCCEEDED(hr) && SUCCEEDED(query->QueryInterface(IID_IKSHybridPartsFilter, reinterpret_cast<void**>(&hybrid)))) {
    VARIANT_BOOL include = VARIANT_FALSE;
    hr = error.TakeOverFailure(hybrid->get_IncludeHybridParts(&include), hybrid.Get());
    definition->hybridParts = include != VARIANT_FALSE;
  }
  return hr;
}

// The stored query's persistent object; a query without one is transient and lists its document types.
HRESULT ReadIdentity(CKSError& error, IKSSearchQuery* query, KsSearchDefinition* definition) {
  ComPtr<IKSGlobalSearchQuery> global;
  definition->global = SUCCEEDED(query->QueryInterface(IID_IKSGlobalSearchQuery, reinterpret_cast<void**>(&global)));
  ComPtr<IPersistKSObject> persist;
  ComPtr<IUnknown> object;
  if (SUCCEEDED(query->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->GetPersistentObject(&object)) &&
      SUCCEEDED(object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&definition->object)))) {
    return S_OK;
  }
  error.ClearErrorInfo();
  // A shared query is always stored: its privilege is checked on its object.
  if (definition->global) return error.Raise(E_INVALIDARG);
  definition->transient = true;
  ComPtr<IDispatch> types;
  HRESULT hr = error.TakeOverFailure(query->get_DocumentTypes(&types), query);
  std::vector<ComPtr<IPersistKSObject>> wrappers;
  if (SUCCEEDED(hr)) hr = KsCollectionItemsAs(error, types.Get(), IID_IPersistKSObject, &wrappers);
  for (size_t i = 0; SUCCEEDED(hr) && i < wrappers.size(); ++i) {
    ComPtr<IUnknown> typeObject;
    hr = error.TakeOverFailure(wrappers[i]->GetPersistentObject(&typeObject), wrappers[i].Get());
    ComPtr<IKSObject> typed;
    if (SUCCEEDED(hr)) hr = error.Ask(typeObject.Get(), IID_IKSObject, typed.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) definition->documentTypes.push_back(typed);
  }
  return hr;
}

}  // namespace

HRESULT KsReadSearchDefinition(CKSError& error, IKSSection* section, IUnknown* query,
                               KsSearchDefinition* definition) {
  if (!section || !query || !definition) return error.Raise(E_INVALIDARG);
  ComPtr<IKSSearchQuery> search;
  if (FAILED(query->QueryInterface(IID_IKSSearchQuery, reinterpret_cast<void**>(&search)))) {
    return error.Raise(E_INVALIDARG);
  }
  *definition = KsSearchDefinition();
  HRESULT hr = ReadIdentity(error, search.Get(), definition);
  if (SUCCEEDED(hr)) hr = ReadFilterPart(error, section, search.Get(), definition);
  if (SUCCEEDED(hr)) hr = ReadOptionalParts(error, search.Get(), definition);
  return hr;
}

}  // namespace edm
