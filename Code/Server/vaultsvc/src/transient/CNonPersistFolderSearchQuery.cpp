#include "CNonPersistFolderSearchQuery.h"

#include "CKSNonPersistTableViewCollection.h"
#include "CNonPersistDocumentFilter.h"
#include "edm/KsSectionEnvironment.h"
#include "KsTransientFilters.h"

#include <vaultsvc/KsEnvironment.h>

#include <new>

namespace edm {

namespace {

constexpr OLECHAR kLogicalOr[] = u"NPSDocumentFilter._LogicalOR";
constexpr OLECHAR kWildcard[] = u"NPSSearchQuery._DisplayNameWildCard";
constexpr OLECHAR kSearchArea[] = u"NPSDocumentFilter._SearchArea";
constexpr OLECHAR kFolderPath[] = u"NPSDocumentFilter._LimitToFolderPath";
constexpr OLECHAR kExcludeBasic[] = u"NPSFolderFilter._ExcludeKSFolder";
constexpr OLECHAR kChangedSince[] = u"NPSFolderFilter._IncObjectsChangedSince";
constexpr LONG kLastArea = 2;

}  // namespace

// The folder types are made only with the filters: a query without its filters cannot be searched anyway.
CNonPersistFolderSearchQuery::CNonPersistFolderSearchQuery(IUnknown* section, IUnknown* module)
    : CKSNonPersistBase(nullptr, section, module) {
  InitNonPersistClass(IID_IKSFolderSearchQuery2, static_cast<IKSFolderSearchQuery2*>(this));
  if (FAILED(CKSNonPersistTableViewCollection::CreateInstance(Error(), module, &filters_)) ||
      FAILED(CKSNonPersistTableViewCollection::CreateInstance(Error(), module, &types_))) {
    Error().ClearErrorInfo();
  }
}

HRESULT CNonPersistFolderSearchQuery::CreateInstanceDirect(CKSError& error, IUnknown* section, IUnknown* module,
                                                           IUnknown** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  auto* made = new (std::nothrow) CNonPersistFolderSearchQuery(section, module);
  if (!made) return error.Raise(E_OUTOFMEMORY);
  *out = static_cast<IKSFolderSearchQuery2*>(made);
  return S_OK;
}

void* CNonPersistFolderSearchQuery::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFolderSearchQuery ||
      iid == IID_IKSFolderSearchQuery2) {
    return static_cast<IKSFolderSearchQuery2*>(this);
  }
  if (iid == IID_IKSSearchArea) return static_cast<IKSSearchArea*>(this);
  if (iid == IID_IKSPropertySource) return static_cast<IKSPropertySource*>(this);
  if (iid == IID_IKSFilterChangedFolders) return static_cast<IKSFilterChangedFolders*>(this);
  return CKSNonPersistBase::GetInterface(iid);
}

HRESULT CNonPersistFolderSearchQuery::HandOut(IKSTableViewCollection* collection, IKSTableViewCollection** out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  if (!collection) return Error().Raise(E_UNEXPECTED);
  collection->AddRef();
  *out = collection;
  return S_OK;
}

HRESULT CNonPersistFolderSearchQuery::get_PropertyFilters(IKSTableViewCollection** filters) {
  return HandOut(filters_.Get(), filters);
}

HRESULT CNonPersistFolderSearchQuery::get_FolderTypes(IKSTableViewCollection** types) {
  return HandOut(types_.Get(), types);
}

HRESULT CNonPersistFolderSearchQuery::NewPropertyFilter(BSTR name, IKSPropertyFilter** filter) {
  return KsNewTransientFilter(*this, filters_.Get(), name, filter);
}

HRESULT CNonPersistFolderSearchQuery::GetPropertyFilter(BSTR id, IKSPropertyFilter** filter) {
  return KsGetTransientFilter(*this, filters_.Get(), id, filter);
}

HRESULT CNonPersistFolderSearchQuery::get_LogicalOr(VARIANT_BOOL* value) {
  return KsReadTransientBool(*this, kLogicalOr, value);
}
HRESULT CNonPersistFolderSearchQuery::put_LogicalOr(VARIANT_BOOL value) {
  return KsWriteTransientBool(*this, kLogicalOr, value);
}
HRESULT CNonPersistFolderSearchQuery::get_ExcludeBasicFolders(VARIANT_BOOL* exclude) {
  return KsReadTransientBool(*this, kExcludeBasic, exclude);
}
HRESULT CNonPersistFolderSearchQuery::put_ExcludeBasicFolders(VARIANT_BOOL exclude) {
  return KsWriteTransientBool(*this, kExcludeBasic, exclude);
}

HRESULT CNonPersistFolderSearchQuery::get_Wildcard(BSTR* pattern) {
  if (!pattern) return Error().Raise(E_POINTER);
  HRESULT hr = GetText(kWildcard, pattern);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CNonPersistFolderSearchQuery::put_Wildcard(BSTR pattern) {
  HRESULT hr = PutText(kWildcard, pattern);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistFolderSearchQuery::put_SearchArea(LONG area, BSTR folderPath) {
  if (area < 0 || area > kLastArea) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutLong(kSearchArea, area);
  if (SUCCEEDED(hr)) hr = PutText(kFolderPath, folderPath);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistFolderSearchQuery::get_SearchArea(LONG* area) {
  if (!area) return Error().Raise(E_POINTER);
  HRESULT hr = GetLong(kSearchArea, area);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistFolderSearchQuery::get_LimitToFolderPath(BSTR* folderPath) {
  if (!folderPath) return Error().Raise(E_POINTER);
  HRESULT hr = GetText(kFolderPath, folderPath);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CNonPersistFolderSearchQuery::GetPropertyDefs(IDispatch** definitions) {
  if (!definitions) return Error().Raise(E_POINTER);
  *definitions = nullptr;
  if (!Section()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSEDMEnvironment> environment;
  HRESULT hr = KsGetSectionEnvironment(Error(), Section(), &environment);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(environment->get_FolderTypePropertyDefsTableView(definitions), environment.Get());
}

HRESULT CNonPersistFolderSearchQuery::get_IncludeObjectsChangedSince(DATE* since) {
  if (!since) return Error().Raise(E_POINTER);
  HRESULT hr = GetDate(kChangedSince, since);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CNonPersistFolderSearchQuery::put_IncludeObjectsChangedSince(DATE since) {
  HRESULT hr = PutDate(kChangedSince, since);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

}  // namespace edm
