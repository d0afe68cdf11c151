#include "CNonPersistDocumentFilter.h"

#include "CKSNonPersistTableViewCollection.h"
#include "edm/KsSectionEnvironment.h"
#include "KsTransientFilters.h"

#include <vaultsvc/KsEnvironment.h>

namespace edm {

namespace {

constexpr OLECHAR kShowOutOfScope[] = u"NPSDocumentFilter._ShowOutOfScope";
constexpr OLECHAR kLogicalOr[] = u"NPSDocumentFilter._LogicalOR";

HRESULT HandOut(CKSError& error, IKSTableViewCollection* collection, IDispatch** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  if (!collection) return error.Raise(E_UNEXPECTED);
  return error.Ask(collection, IID_IDispatch, out);
}

}  // namespace

HRESULT KsReadTransientBool(CKSNonPersistBase& object, const OLECHAR* name, VARIANT_BOOL* value) {
  if (!value) return object.Error().Raise(E_POINTER);
  HRESULT hr = object.GetBool(name, value);
  return FAILED(hr) ? object.Error().Raise(hr) : S_OK;
}

HRESULT KsWriteTransientBool(CKSNonPersistBase& object, const OLECHAR* name, VARIANT_BOOL value) {
  HRESULT hr = object.PutBool(name, value);
  return FAILED(hr) ? object.Error().Raise(hr) : S_OK;
}

// A collection that cannot be made is not held: the filter then answers E_UNEXPECTED where it is needed.
CNonPersistDocumentFilter::CNonPersistDocumentFilter(IUnknown* section, IUnknown* module)
    : CKSNonPersistBase(nullptr, section, module) {
  if (FAILED(CKSNonPersistTableViewCollection::CreateInstance(Error(), module, &filters_))) Error().ClearErrorInfo();
  if (FAILED(CKSNonPersistTableViewCollection::CreateInstance(Error(), module, &types_))) Error().ClearErrorInfo();
}

HRESULT CNonPersistDocumentFilter::Filters(IDispatch** filters) { return HandOut(Error(), filters_.Get(), filters); }

HRESULT CNonPersistDocumentFilter::Types(IDispatch** types) { return HandOut(Error(), types_.Get(), types); }

HRESULT CNonPersistDocumentFilter::NewFilter(BSTR name, IDispatch** filter) {
  if (!filter) return Error().Raise(E_POINTER);
  *filter = nullptr;
  ComPtr<IKSPropertyFilter> made;
  HRESULT hr = KsNewTransientFilter(*this, filters_.Get(), name, &made);
  if (SUCCEEDED(hr)) *filter = made.Detach();
  return hr;
}

HRESULT CNonPersistDocumentFilter::GetFilter(BSTR key, IDispatch** filter) {
  if (!filter) return Error().Raise(E_POINTER);
  *filter = nullptr;
  ComPtr<IKSPropertyFilter> found;
  HRESULT hr = KsGetTransientFilter(*this, filters_.Get(), key, &found);
  if (SUCCEEDED(hr)) *filter = found.Detach();
  return hr;
}

HRESULT CNonPersistDocumentFilter::GetShowOutOfScope(VARIANT_BOOL* show) {
  return KsReadTransientBool(*this, kShowOutOfScope, show);
}
HRESULT CNonPersistDocumentFilter::PutShowOutOfScope(VARIANT_BOOL show) {
  return KsWriteTransientBool(*this, kShowOutOfScope, show);
}
HRESULT CNonPersistDocumentFilter::get_LogicalOr(VARIANT_BOOL* logicalOr) {
  return KsReadTransientBool(*this, kLogicalOr, logicalOr);
}
HRESULT CNonPersistDocumentFilter::put_LogicalOr(VARIANT_BOOL logicalOr) {
  return KsWriteTransientBool(*this, kLogicalOr, logicalOr);
}

HRESULT CNonPersistDocumentFilter::GetPropertyDefs(IDispatch** definitions) {
  if (!definitions) return Error().Raise(E_POINTER);
  *definitions = nullptr;
  if (!Section()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSEDMEnvironment> environment;
  HRESULT hr = KsGetSectionEnvironment(Error(), Section(), &environment);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(environment->get_DocumentTypePropertyDefsTableView(definitions), environment.Get());
}

}  // namespace edm
