#include "CKSReport.h"

#include "KsModelIds.h"
#include "workflow/KsRenameWithPrivileges.h"
#include "edm/KsSearchIds.h"
#include "edm/KsSectionEnvironment.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsEnvironment.h>

#include <iterator>
#include <new>

namespace edm {

namespace {

// The key of a report's execute privilege, qualified by the report's internal name.
const char16_t* const kExecutePrivilegeKeys[] = {u"PRIVILEGE_REPORT_EXECUTE"};
// The characters of a report whose characters were never set.
constexpr const OLECHAR* kDefaultSeparator = u",";
constexpr const OLECHAR* kDefaultQuote = u"\"";
// put_SortOn accepts "no sorting" and every column index, with or without the other-direction bit.
constexpr LONG kNoSorting = -1;

}  // namespace

CKSReport::CKSReport(IUnknown* module) : CKSEDMBase(static_cast<LONG>(kIdsReportPropertySet), module) {
  InitModelClass(IID_IKSReport, static_cast<IKSReport*>(this));
}

void* CKSReport::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSReport) return static_cast<IKSReport*>(this);
  if (iid == IID_IKSDocumentTemplateContainer) return static_cast<IKSDocumentTemplateContainer*>(this);
  if (iid == IID_IPersist) return nullptr;
  return CKSEDMBase::GetInterface(iid);
}

// ---- Creation

HRESULT CKSReport::CreateInstanceDirect(IUnknown* module, IUnknown** out) {
  if (!out) return E_POINTER;
  CKSReport* made = new (std::nothrow) CKSReport(module);
  *out = made ? static_cast<IKSReport*>(made) : nullptr;
  return made ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSReport::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                             const OLECHAR* name, IKSReport** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSReport> made;
  made.Attach(new (std::nothrow) CKSReport(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_REPORTALREADYEXISTS, kIdsReportBaseName, kIdsReportDisplayBaseName,
                          kKsReportsLink, owner);
  }
  if (SUCCEEDED(hr)) hr = made->PutPropertyString(kIdsQuoteChar, kDefaultQuote);
  if (SUCCEEDED(hr)) hr = made->PutPropertyString(kIdsSeparatorChar, kDefaultSeparator);
  ComPtr<IDispatch> columns;
  if (SUCCEEDED(hr)) hr = made->get_PropertyDefCollection(&columns);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSReport*>(made.Detach());
  return S_OK;
}

HRESULT CKSReport::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsReportClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Names

HRESULT CKSReport::get_ID(BSTR* id) {
  HRESULT hr = Start(id);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject()) : hr;
}

HRESULT CKSReport::get_Name(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject()) : hr;
}

HRESULT CKSReport::put_Name(BSTR name) {
  if (!Bound()) return NotBound();
  return KsRenameWithPrivileges(*this, kKsReportsLink, KSEDM_E_REPORTALREADYEXISTS, kExecutePrivilegeKeys,
                                std::size(kExecutePrivilegeKeys), name ? name : u"");
}

HRESULT CKSReport::get_DisplayName(BSTR* name) {
  HRESULT hr = Start(name);
  return SUCCEEDED(hr) ? Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject()) : hr;
}

HRESULT CKSReport::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = Rename(1, &kKsReportsLink, text, KSEDM_E_REPORTALREADYEXISTS, FALSE);
  return hr == KSEDM_E_REPORTALREADYEXISTS ? Error().Raise(hr, 0, text) : hr;
}

// ---- Default query

HRESULT CKSReport::get_SearchQuery(IKSGlobalSearchQuery** query) {
  HRESULT hr = Start(query);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> child;
  hr = PersistentObject()->GetUniqueChild(kKsReportDefaultQueryLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(wrapper.Get(), IID_IKSGlobalSearchQuery, query);
}

HRESULT CKSReport::put_SearchQuery(IDispatch* query) {
  if (!Bound()) return NotBound();
  // The new query's object is found before anything changes, so that a wrong argument leaves the old link. Only a
  // shared query is taken: the link is read back as one, and any other wrapper would leave the report with a
  // default query it can neither hand out nor run.
  ComPtr<IKSObject> next;
  if (query) {
    ComPtr<IKSGlobalSearchQuery> shared;
    if (FAILED(query->QueryInterface(IID_IKSGlobalSearchQuery, reinterpret_cast<void**>(&shared)))) {
      return Error().Raise(E_INVALIDARG);
    }
    ComPtr<IUnknown> object;
    HRESULT hr = KsGetPersistentObjectOf(Error(), query, &object);
    if (SUCCEEDED(hr)) hr = Error().Ask(object.Get(), IID_IKSObject, next.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSObject> present;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsReportDefaultQueryLink, &present);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, PersistentObject());
  } else {
    hr = PersistentObject()->DeleteRelation(nullptr, present.Get(), kKsReportDefaultQueryLink);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  }
  if (!next) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, next.Get(), kKsReportDefaultQueryLink, 0);
  if (FAILED(hr)) {
    Error().TakeOver(hr, PersistentObject());
    GetSection()->Abort();  // the old link is gone already: never commit a report that lost its query halfway
  }
  return hr;
}

// ---- Settings

HRESULT CKSReport::get_CalculatedColumns(LONG* columns) {
  HRESULT hr = Start(columns);
  return SUCCEEDED(hr) ? GetPropertyLong(kIdsCalculatedColumns, columns) : hr;
}

HRESULT CKSReport::put_CalculatedColumns(LONG columns) {
  if (!Bound()) return NotBound();
  return PutPropertyLong(kIdsCalculatedColumns, columns);
}

HRESULT CKSReport::GetExpression(UINT nameId, BSTR* expression) {
  HRESULT hr = Start(expression);
  return SUCCEEDED(hr) ? GetPropertyBinaryString(nameId, expression) : hr;
}

HRESULT CKSReport::PutExpression(UINT nameId, BSTR expression) {
  if (!Bound()) return NotBound();
  return PutPropertyBinaryString(nameId, expression ? expression : u"");
}

HRESULT CKSReport::get_HeaderExpression(BSTR* e) { return GetExpression(kIdsHeaderExpression, e); }
HRESULT CKSReport::put_HeaderExpression(BSTR e) { return PutExpression(kIdsHeaderExpression, e); }
HRESULT CKSReport::get_RowExpression(BSTR* e) { return GetExpression(kIdsRowExpression, e); }
HRESULT CKSReport::put_RowExpression(BSTR e) { return PutExpression(kIdsRowExpression, e); }
HRESULT CKSReport::get_FooterExpression(BSTR* e) { return GetExpression(kIdsFooterExpression, e); }
HRESULT CKSReport::put_FooterExpression(BSTR e) { return PutExpression(kIdsFooterExpression, e); }
HRESULT CKSReport::get_NameExpression(BSTR* e) { return GetExpression(kIdsNameExpression, e); }
HRESULT CKSReport::put_NameExpression(BSTR e) { return PutExpression(kIdsNameExpression, e); }

HRESULT CKSReport::GetCharacter(UINT nameId, const OLECHAR* fallback, BSTR* value) {
  HRESULT hr = Start(value);
  if (FAILED(hr)) return hr;
  VariantValue stored;
  hr = GetProperty(nameId, &stored);
  if (FAILED(hr)) return hr;
  if (stored.Type() != VT_NULL && stored.Type() != VT_EMPTY && stored.Type() != VT_BSTR) {
    return Error().Raise(E_UNEXPECTED);
  }
  const OLECHAR* text = stored.Type() == VT_BSTR ? stored.Get().bstrVal : fallback;
  *value = SysAllocString(text ? text : u"");
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSReport::get_SeparatorChar(BSTR* separator) {
  return GetCharacter(kIdsSeparatorChar, kDefaultSeparator, separator);
}

HRESULT CKSReport::put_SeparatorChar(BSTR separator) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsSeparatorChar, separator ? separator : u"");
}

HRESULT CKSReport::get_QuoteChar(BSTR* quote) { return GetCharacter(kIdsQuoteChar, kDefaultQuote, quote); }

HRESULT CKSReport::put_QuoteChar(BSTR quote) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsQuoteChar, quote ? quote : u"");
}

HRESULT CKSReport::get_SortOn(LONG* column) {
  HRESULT hr = Start(column);
  return SUCCEEDED(hr) ? GetPropertyLong(kIdsSortOn, column) : hr;
}

HRESULT CKSReport::put_SortOn(LONG column) {
  if (!Bound()) return NotBound();
  if (column < kNoSorting) return Error().Raise(E_INVALIDARG);
  return PutPropertyLong(kIdsSortOn, column);
}

HRESULT CKSReport::get_Environment(IDispatch** environment) {
  HRESULT hr = Start(environment);
  if (FAILED(hr)) return hr;
  ComPtr<IKSEDMEnvironment> found;
  hr = KsGetSectionEnvironment(Error(), GetSection(), &found);
  return SUCCEEDED(hr) ? Error().Ask(found.Get(), IID_IDispatch, environment) : hr;
}

}  // namespace edm
