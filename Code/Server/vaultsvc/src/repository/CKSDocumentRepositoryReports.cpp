// Running reports: the report names its rows (its default query or the scope the caller gives), its columns and
// its sort order; the repository runs it for the section's user and hands back the rows as a read-only table view.
// The rows are only what the user may read and see; rendering them (header, row and footer expressions, separator
// and quote characters, the output's name) is the client's work, so the server never writes report output
// anywhere.
#include "repository/CKSDocumentRepository.h"

#include "search/CKSQueryExecution.h"
#include "edm/KsEdmCodes.h"
#include "contentindex/KsIndexContentSearch.h"
#include "KsModelIds.h"
#include "edm/KsQuerySets.h"
#include "edm/KsTableViews.h"

#include <CKSWrapperCore.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsSearch.h>

#include <vector>

namespace {

constexpr OLECHAR kExecutePrivilege[] = u"PRIVILEGE_REPORT_EXECUTE";
// The execute privilege is granted per report: its key joined with the report's internal name.
constexpr LONG kQualifiedByName = 1;
constexpr LONG kDescending = 0x40000000;
constexpr LONG kEveryContext = 1;

const VARIANT& Deref(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

bool IsMissing(const VARIANT& value) {
  return value.vt == VT_EMPTY || (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND);
}

IDispatch* DispatchOf(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return value.pdispVal;
  if (value.vt == (VT_BYREF | VT_DISPATCH)) return value.ppdispVal ? *value.ppdispVal : nullptr;
  return nullptr;
}

BSTR TextOf(const VARIANT& value) {
  if (value.vt == VT_BSTR) return value.bstrVal;
  if (value.vt == (VT_BYREF | VT_BSTR)) return value.pbstrVal ? *value.pbstrVal : nullptr;
  return nullptr;
}

SAFEARRAY* TextArrayOf(const VARIANT& value) {
  if (value.vt == (VT_ARRAY | VT_BSTR)) return value.parray;
  if (value.vt == (VT_BYREF | VT_ARRAY | VT_BSTR)) return value.pparray ? *value.pparray : nullptr;
  return nullptr;
}

// The view's order for the report's sort value: -1 the query's order; otherwise a column of the report, bit 30
// asking for descending order. Any other value, or a column outside the count columns: E_INVALIDARG.
HRESULT SortOfReport(LONG sortOn, LONG count, LONG* column, VARIANT_BOOL* ascending) {
  *column = -1;
  *ascending = VARIANT_TRUE;
  if (sortOn == -1) return S_OK;
  if (sortOn < 0) return E_INVALIDARG;
  *column = sortOn & ~kDescending;
  if (*column >= count) return E_INVALIDARG;
  *ascending = (sortOn & kDescending) ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

// The report's column paths, held for the fill and freed with the holder.
class ColumnPaths {
 public:
  ~ColumnPaths() {
    if (paths_) SafeArrayUnaccessData(array_);
    if (array_) SafeArrayDestroy(array_);
  }
  HRESULT Read(IKSReport* report) {
    HRESULT hr = report->GetColumnPaths(&array_, &count_);
    if (SUCCEEDED(hr) && array_) hr = SafeArrayAccessData(array_, reinterpret_cast<void**>(&paths_));
    return hr;
  }
  LONG Count() const { return paths_ ? count_ : 0; }
  BSTR* Paths() const { return paths_; }

 private:
  SAFEARRAY* array_ = nullptr;
  LONG count_ = 0;
  BSTR* paths_ = nullptr;
};

}  // namespace

HRESULT CKSDocumentRepository::ExecuteReport(VARIANT report, VARIANT scope, VARIANT_BOOL subFolders,
                                             IDispatch** result) {
  return Error().Guard([&] {
    if (!result) return Error().Raise(E_POINTER);
    *result = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IDispatch> found;
    HRESULT hr = GetReportOfVariant(report, &found);
    if (FAILED(hr)) return hr;
    auto* definition = static_cast<IKSReport*>(found.Get());
    ComPtr<IUnknown> object;
    if (FAILED(hr = KsGetPersistentObjectOf(Error(), definition, &object))) return hr;
    if (FAILED(hr = CheckPrivilegeOn(object.Get(), kExecutePrivilege, kQualifiedByName,
                                     KSEDM_E_NOPRIVILEGETOEXECUTEREPORT))) {
      return hr;
    }
    LONG sortOn = -1;
    if (FAILED(hr = definition->get_SortOn(&sortOn))) return Error().TakeOver(hr, definition);
    ComPtr<IKSObjectQuery> rows;
    if (FAILED(hr = GetReportScope(scope, subFolders != 0, definition, &rows))) return hr;
    ColumnPaths columns;
    if (FAILED(hr = columns.Read(definition))) return Error().TakeOver(hr, definition);
    LONG sortColumn = -1;
    VARIANT_BOOL ascending = VARIANT_TRUE;
    if (FAILED(hr = SortOfReport(sortOn, columns.Count(), &sortColumn, &ascending))) return Error().Raise(hr);
    ComPtr<IKSObjectQuery> visible;
    ComPtr<IKSObjectQuery4> limited;
    if (FAILED(hr = VisibleRows(rows.Get(), &visible))) return hr;
    if (FAILED(hr = Error().Ask(visible.Get(), IID_IKSObjectQuery4, limited.ReleaseAndGetAddressOf()))) return hr;
    ComPtr<IKSTableViewROCollection> view;
    if (FAILED(hr = edm::KsGetTableViewCollection(this, GetSection(), &view))) return hr;
    if (FAILED(hr = limited->FillTableViewSorted(columns.Count(), columns.Paths(), view.Get(), sortColumn,
                                                 ascending))) {
      return Error().TakeOver(hr, limited.Get());
    }
    *result = view.Detach();
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::VisibleRows(IKSObjectQuery* rows, IKSObjectQuery** visible) {
  *visible = nullptr;
  ComPtr<IKSObjectQuery4> all;
  HRESULT hr = Error().Ask(rows, IID_IKSObjectQuery4, all.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // The vault's role-based enclosures limit what a user sees while its visibility filter is on, as they limit
  // every listing of the vault.
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSMetaStore3> filterSwitch;
  VARIANT_BOOL use = VARIANT_FALSE;
  if (FAILED(hr = Section()->get_MetaStore(&metaStore))) return Error().TakeOver(hr, Section());
  if (FAILED(hr = Error().Ask(metaStore.Get(), IID_IKSMetaStore3, filterSwitch.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = filterSwitch->get_UseVisibilityFilter(&use))) return Error().TakeOver(hr, filterSwitch.Get());
  if (!use) {
    *visible = rows;
    rows->AddRef();
    return S_OK;
  }
  hr = all->GetActiveEnclosureQuery(visible);
  if (SUCCEEDED(hr) && !*visible) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, all.Get()) : hr;
}

HRESULT CKSDocumentRepository::GetReportOfVariant(const VARIANT& report, IDispatch** found) {
  *found = nullptr;
  const VARIANT& value = Deref(report);
  BStr named;
  BSTR text = TextOf(value);
  if (IDispatch* object = DispatchOf(value)) {
    // An object stands for the stored report whose ID it gives: its privilege, query and columns are read from
    // the vault, never from what a caller's object answers.
    ComPtr<IKSReport> given;
    HRESULT hr = Error().Ask(object, IID_IKSReport, given.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr) && FAILED(hr = given->get_ID(&named))) Error().TakeOver(hr, given.Get());
    if (FAILED(hr)) return hr;
    text = named.Get();
  }
  if (!text || !*text) return Error().Raise(E_INVALIDARG);
  ComPtr<IDispatch> environment, opened;
  ComPtr<IKSEDMEnvironment> reports;
  HRESULT hr = get_Environment(&environment);
  if (SUCCEEDED(hr)) hr = Error().Ask(environment.Get(), IID_IKSEDMEnvironment, reports.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = reports->GetReportByID(text, &opened))) return Error().TakeOver(hr, reports.Get());
  ComPtr<IKSReport> typed;
  hr = Error().Ask(opened.Get(), IID_IKSReport, typed.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) *found = typed.Detach();
  return hr;
}

HRESULT CKSDocumentRepository::GetReportScope(const VARIANT& scope, bool subFolders, IDispatch* report,
                                              IKSObjectQuery** found) {
  *found = nullptr;
  const VARIANT& value = Deref(scope);
  if (IsMissing(value)) {
    ComPtr<IKSGlobalSearchQuery> query;
    auto* definition = static_cast<IKSReport*>(report);
    HRESULT hr = definition->get_SearchQuery(&query);
    if (FAILED(hr)) return Error().TakeOver(hr, definition);
    if (!query) return Error().Raise(KSEDM_E_NODEFAULTSEARCHQUERY);
    return DocumentsOfSearchQuery(query.Get(), found);
  }
  if (IDispatch* object = DispatchOf(value)) return DocumentsOfSearchQuery(object, found);
  if (SAFEARRAY* ids = TextArrayOf(value)) return ScopeFromIds(ids, subFolders, found);
  if (BSTR text = TextOf(value)) return ReportScopeOfText(text, subFolders, found);
  return Error().Raise(E_INVALIDARG);
}

HRESULT CKSDocumentRepository::ReportScopeOfText(BSTR text, bool subFolders, IKSObjectQuery** found) {
  ComPtr<IDispatch> environment;
  ComPtr<IKSEDMEnvironment> lookups;
  HRESULT hr = get_Environment(&environment);
  if (SUCCEEDED(hr)) hr = Error().Ask(environment.Get(), IID_IKSEDMEnvironment, lookups.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // The forms are tried in turn; a text one form does not know is passed on to the next.
  ComPtr<IDispatch> named;
  if (SUCCEEDED(lookups->GetGlobalSearchQueryByID(text, &named)) && named) {
    return DocumentsOfSearchQuery(named.Get(), found);
  }
  if (SUCCEEDED(lookups->GetStoredSearchQueryByID(text, &named)) && named) {
    return DocumentsOfSearchQuery(named.Get(), found);
  }
  if (SUCCEEDED(GetSelection(text, &named)) && named) return MembersOfSelection(named.Get(), found);
  Error().Clear();
  SetErrorInfo(0, nullptr);
  SAFEARRAY* one = SafeArrayCreateVector(VT_BSTR, 0, 1);
  if (!one) return Error().Raise(E_OUTOFMEMORY);
  LONG first = 0;
  hr = SafeArrayPutElement(one, &first, text);
  if (SUCCEEDED(hr)) {
    hr = ScopeFromIds(one, subFolders, found);
  } else {
    Error().Raise(hr);
  }
  SafeArrayDestroy(one);
  return hr;
}

HRESULT CKSDocumentRepository::DocumentsOfSearchQuery(IUnknown* query, IKSObjectQuery** found) {
  edm::KsIndexContentSearch content(*this);
  edm::CKSQueryExecution execution(*this);
  execution.SetContentSearch(&content);
  return execution.BuildDocumentQuery(query, nullptr, found);
}

HRESULT CKSDocumentRepository::MembersOfSelection(IDispatch* selection, IKSObjectQuery** found) {
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(Error(), selection, &persistent);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = Error().Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf()))) return hr;
  GUID id{};
  if (FAILED(hr = object->GetID(&id))) return Error().TakeOver(hr, object.Get());
  ComPtr<IKSObjectQuery> all, own;
  hr = Section()->CreateQuery(0, 1, &all);
  if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  if (FAILED(hr = edm::KsQueryOfIds(Error(), Section(), all.Get(), {id}, &own))) return hr;
  hr = own->Navigate1(kKsSelectionMemberLink, kEveryContext, found);
  if (SUCCEEDED(hr) && !*found) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, own.Get()) : hr;
}
