#include "search/CKSQueryExecution.h"

#include "edm/CKSEDMBase.h"
#include "CKSDocumentSearch.h"
#include "CKSFilterQueryBuilder.h"
#include "CKSFolderQueryBuilder.h"
#include "CKSSectionContextTexts.h"
#include "columns/KsColumnsTableView.h"
#include "edm/KsEdmCodes.h"
#include "KsReadSearchDefinition.h"
#include "edm/KsTableViews.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsSearch.h>

namespace edm {

namespace {

constexpr LONG kDescending = 0x40000000;

// The number of texts a one-dimensional array of texts (VT_BSTR or VT_VARIANT holding VT_BSTR) holds; 0 for
// anything else, an empty array included.
LONG ColumnNameCount(const VARIANT& columns) {
  const VARIANT* v = columns.vt == (VT_VARIANT | VT_BYREF) ? columns.pvarVal : &columns;
  if (!v || !(v->vt & VT_ARRAY)) return 0;
  SAFEARRAY* array = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
  const VARTYPE element = v->vt & VT_TYPEMASK;
  if (!array || SafeArrayGetDim(array) != 1 || (element != VT_BSTR && element != VT_VARIANT)) return 0;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return 0;
  for (LONG i = lower; element == VT_VARIANT && i <= upper; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(SafeArrayGetElement(array, &i, &item))) return 0;
    const bool text = item.vt == VT_BSTR;
    VariantClear(&item);
    if (!text) return 0;
  }
  return upper >= lower ? upper - lower + 1 : 0;
}

bool IsMissing(const VARIANT& v) {
  return v.vt == VT_EMPTY || v.vt == VT_NULL || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND) ||
         ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && !v.punkVal);
}

IUnknown* ObjectOf(const VARIANT& v) {
  if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) return v.punkVal;
  if (v.vt == (VT_DISPATCH | VT_BYREF) || v.vt == (VT_UNKNOWN | VT_BYREF)) return v.ppunkVal ? *v.ppunkVal : nullptr;
  return nullptr;
}

}  // namespace

HRESULT CKSQueryExecution::NeedSection() {
  return repository_.GetSection() ? S_OK : repository_.Error().Raise(KSEDM_E_NOREPOSITORYOPENED);
}

// ---- Evaluation of stored filters

HRESULT CKSQueryExecution::OpenFilters(IUnknown* filters, std::vector<ComPtr<IKSPropertyFilter>>* opened) {
  CKSError& error = repository_.Error();
  ComPtr<IKSObjectQuery> query;
  HRESULT hr = error.Ask(filters, IID_IKSObjectQuery, query.ReleaseAndGetAddressOf());
  ComPtr<IKSEngineQuery> engine;
  if (SUCCEEDED(hr) && FAILED(hr = query->get_EngineQuery(&engine))) error.TakeOver(hr, query.Get());
  ULONG count = 0;
  if (SUCCEEDED(hr) && FAILED(hr = engine->Count(&count))) error.TakeOver(hr, engine.Get());
  for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    GUID id{};
    if (FAILED(hr = engine->GetAt(i, &id))) return error.TakeOver(hr, engine.Get());
    // Each filter as the model class its object's class names.
    ComPtr<IKSObject> object;
    ComPtr<IDispatch> wrapper;
    if (FAILED(hr = repository_.GetSection()->OpenObject(id, &object))) return error.TakeOver(hr, repository_.GetSection());
    if (FAILED(hr = object->GetTypedObject(&wrapper))) return error.TakeOver(hr, object.Get());
    ComPtr<IKSPropertyFilter> filter;
    hr = error.Ask(wrapper.Get(), IID_IKSPropertyFilter, filter.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) opened->push_back(filter);
  }
  return hr;
}

HRESULT CKSQueryExecution::EvaluateFilterQuery(int logicalOr, IUnknown* filters, IKSObjectQuery** query) {
  return EvaluateFilterQueryEx(0, logicalOr, filters, query);
}

HRESULT CKSQueryExecution::EvaluateFilterQueryEx(int folders, int logicalOr, IUnknown* filters,
                                                 IKSObjectQuery** query) {
  CKSError& error = repository_.Error();
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  if (!filters) return error.Raise(E_INVALIDARG);
  if (!query) return error.Raise(E_POINTER);
  if (!*query) return error.Raise(E_INVALIDARG);
  return error.Guard([&] {
    std::vector<ComPtr<IKSPropertyFilter>> opened;
    HRESULT hr = OpenFilters(filters, &opened);
    if (FAILED(hr) || opened.empty()) return hr;
    if (folders) {
      CKSFolderQueryBuilder builder(repository_);
      builder.SetContextTexts(contextTexts_);
      return builder.ApplyPropertyConditions(opened, logicalOr != 0, query);
    }
    CKSFilterQueryBuilder builder(repository_);
    builder.SetContentSearch(contentSearch_);
    CKSSectionContextTexts sectionTexts(repository_.GetSection());
    builder.SetContextTexts(contextTexts_ ? contextTexts_ : &sectionTexts);
    std::vector<IKSPropertyFilter*> raw;
    for (const auto& filter : opened) raw.push_back(filter.Get());
    return builder.Build(raw.data(), raw.size(), logicalOr != 0, query);
  });
}

HRESULT CKSQueryExecution::EvaluateWorkflowInterlockQuery(int document, IUnknown* interlock, IKSObjectQuery** query) {
  CKSError& error = repository_.Error();
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  if (!query) return error.Raise(E_POINTER);
  if (!interlock || !*query) return error.Raise(E_INVALIDARG);
  if (document) {
    ComPtr<IKSSearchQuery> search;
    HRESULT hr = error.Ask(interlock, IID_IKSSearchQuery, search.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IKSObjectQuery> found;
    hr = Build(false, search.Get(), *query, &found);
    if (FAILED(hr)) return hr;
    (*query)->Release();
    *query = found.Detach();
    return S_OK;
  }
  ComPtr<IKSFolderSearchQuery> folderFilter;
  HRESULT hr = error.Ask(interlock, IID_IKSFolderSearchQuery, folderFilter.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  CKSFolderQueryBuilder builder(repository_);
  builder.SetContextTexts(contextTexts_);
  return builder.ApplyPropertyConditions(folderFilter.Get(), query);
}

// ---- Building

HRESULT CKSQueryExecution::BuildDocumentQuery(IUnknown* query, IUnknown* scope, IKSObjectQuery** documents) {
  return Build(false, query, scope, documents);
}

HRESULT CKSQueryExecution::BuildMultiContextQuery(IUnknown* query, IKSObjectQuery** documents) {
  CKSError& error = repository_.Error();
  if (!documents) return error.Raise(E_INVALIDARG);
  *documents = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  if (!query) return error.Raise(E_INVALIDARG);
  LONG present = 0;
  HRESULT hr = repository_.GetSection()->get_IsPresent(&present);
  if (FAILED(hr)) return error.TakeOver(hr, repository_.GetSection());
  if (!present) return error.Raise(E_NOTIMPL);
  KsSearchDefinition definition;
  if (FAILED(hr = KsReadSearchDefinition(error, repository_.GetSection(), query, &definition))) return hr;
  CKSDocumentSearch search(repository_);
  search.SetDocumentContext(context_);
  search.SetContentSearch(contentSearch_);
  search.SetContextTexts(contextTexts_);
  return search.BuildSearchQuery(definition, true, documents);
}

HRESULT CKSQueryExecution::BuildFolderQuery(IUnknown* query, IUnknown* scope, IKSObjectQuery** folders) {
  return Build(true, query, scope, folders);
}

HRESULT CKSQueryExecution::Build(bool folders, IUnknown* query, IUnknown* scope, IKSObjectQuery** found) {
  CKSError& error = repository_.Error();
  if (!found) return error.Raise(E_POINTER);
  *found = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  if (!query) return error.Raise(folders ? E_POINTER : E_INVALIDARG);
  if (folders) {
    CKSFolderQueryBuilder builder(repository_);
    builder.SetContextTexts(contextTexts_);
    return builder.BuildFolderQuery(query, scope, found);
  }
  KsSearchDefinition definition;
  HRESULT hr = KsReadSearchDefinition(error, repository_.GetSection(), query, &definition);
  if (FAILED(hr)) return hr;
  CKSDocumentSearch search(repository_);
  search.SetDocumentContext(context_);
  search.SetContentSearch(contentSearch_);
  search.SetContextTexts(contextTexts_);
  return search.PrepareDocumentQuery(definition, scope, found);
}

// ---- Table views

HRESULT CKSQueryExecution::Fill(IKSObjectQuery* found, IUnknown* columns, LONG sort,
                                IKSTableViewROCollection** result) {
  CKSError& error = repository_.Error();
  ComPtr<IKSTableViewROCollection> view;
  HRESULT hr = KsGetTableViewCollection(&repository_, repository_.GetSection(), &view);
  if (FAILED(hr)) return hr;
  // The view shows only what the user may see by the vault's role-based security, when the vault uses it.
  ComPtr<IKSRBSFilter> visibility;
  if (SUCCEEDED(view->QueryInterface(IID_IKSRBSFilter, reinterpret_cast<void**>(&visibility)))) {
    if (FAILED(hr = visibility->SetFilterActive())) return error.TakeOver(hr, visibility.Get());
  }
  ComPtr<IKSTableViewCollectionWrite> filling;
  if (FAILED(hr = error.Ask(view.Get(), IID_IKSTableViewCollectionWrite, filling.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = filling->Fill(found, columns, sort))) return error.TakeOver(hr, filling.Get());
  *result = view.Detach();
  return S_OK;
}

HRESULT CKSQueryExecution::Execute(bool folders, IUnknown* query, IUnknown* columns, LONG sort, IUnknown* scope,
                                   IKSTableViewROCollection** result) {
  CKSError& error = repository_.Error();
  if (!result) return error.Raise(E_POINTER);
  *result = nullptr;
  return error.Guard([&] {
    ComPtr<IKSObjectQuery> found;
    HRESULT hr = Build(folders, query, scope, &found);
    return SUCCEEDED(hr) ? Fill(found.Get(), columns, sort, result) : hr;
  });
}

HRESULT CKSQueryExecution::ExecuteQuery(IUnknown* query, IUnknown* columns, LONG sort, IUnknown* scope,
                                        IKSTableViewROCollection** result) {
  return Execute(false, query, columns, sort, scope, result);
}

HRESULT CKSQueryExecution::ExecuteFolderQuery(IUnknown* query, IUnknown* columns, LONG sort, IUnknown* scope,
                                              IKSTableViewROCollection** result) {
  return Execute(true, query, columns, sort, scope, result);
}

HRESULT CKSQueryExecution::Execute2(bool folders, IUnknown* query, const VARIANT& columns, LONG flags, LONG sort,
                                    IUnknown* scope, IKSTableViewROCollection** result) {
  CKSError& error = repository_.Error();
  if (!result) return error.Raise(E_POINTER);
  *result = nullptr;
  if (IsMissing(columns)) return Execute(folders, query, nullptr, sort, scope, result);
  if (IUnknown* object = ObjectOf(columns)) return Execute(folders, query, object, sort, scope, result);
  if (ColumnNameCount(columns) == 0) return error.Raise(E_INVALIDARG);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return error.Guard([&] {
    ComPtr<IKSTableView> columnView;
    HRESULT hr = KsCreateColumnsTableView(error, repository_.GetSection(), &columns, flags, &columnView);
    ComPtr<IKSObjectQuery> found;
    if (SUCCEEDED(hr)) hr = Build(folders, query, scope, &found);
    return SUCCEEDED(hr) ? Fill(found.Get(), columnView.Get(), sort, result) : hr;
  });
}

HRESULT CKSQueryExecution::ExecuteQuery2(IUnknown* query, const VARIANT& columns, LONG flags, LONG sort,
                                         IUnknown* scope, IKSTableViewROCollection** result) {
  return Execute2(false, query, columns, flags, sort, scope, result);
}

HRESULT CKSQueryExecution::ExecuteFolderQuery2(IUnknown* query, const VARIANT& columns, LONG flags, LONG sort,
                                               IUnknown* scope, IKSTableViewROCollection** result) {
  return Execute2(true, query, columns, flags, sort, scope, result);
}

HRESULT CKSQueryExecution::RunSimpleQuery(bool folders, IUnknown* query, const VARIANT& columns, LONG sort,
                                          IUnknown* scope, IKSTableViewROCollection** result) {
  CKSError& error = repository_.Error();
  if (!result) return error.Raise(E_POINTER);
  *result = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  const LONG count = ColumnNameCount(columns);
  if (!query || count == 0) return error.Raise(E_INVALIDARG);
  LONG fillSort = -1;
  if (sort != -1) {
    const LONG column = sort & ~kDescending;
    if (column < 0 || column >= count) return error.Raise(E_INVALIDARG);
    fillSort = sort;  // the view's own form: column index, bit 30 for descending
  }
  return error.Guard([&] {
    ComPtr<IKSTableView> columnView;
    HRESULT hr = KsCreateColumnsTableView(error, repository_.GetSection(), &columns, 0, &columnView);
    ComPtr<IKSObjectQuery> found;
    if (SUCCEEDED(hr)) hr = Build(folders, query, scope, &found);
    return SUCCEEDED(hr) ? Fill(found.Get(), columnView.Get(), fillSort, result) : hr;
  });
}

HRESULT CKSQueryExecution::ExecuteSimpleQuery(IUnknown* query, const VARIANT& columns, LONG sort, IUnknown* scope,
                                              IKSTableViewROCollection** result) {
  return RunSimpleQuery(false, query, columns, sort, scope, result);
}

HRESULT CKSQueryExecution::ExecuteSimpleFolderQuery(IUnknown* query, const VARIANT& columns, LONG sort,
                                                    IUnknown* scope, IKSTableViewROCollection** result) {
  return RunSimpleQuery(true, query, columns, sort, scope, result);
}

}  // namespace edm
