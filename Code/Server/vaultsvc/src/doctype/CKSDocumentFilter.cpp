#include "doctype/CKSDocumentFilter.h"

#include "workflow/KsWorkflowMakers.h"
#include "doctype/KsDocTypeIds.h"
#include "KsModelIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsPartProperties.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsSectionEnvironment.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

namespace {

constexpr UINT kIdsPropertyFilterPropertySet = 2100;  // "KSPropertyFilterPropertySet"
constexpr UINT kIdsPropertyFilterClass = 2101;        // "KSPropertyFilter"

}  // namespace

void* CKSDocumentFilter::GetInterface(REFIID iid) {
  if (iid == IID_IKSDocumentFilterEx) return static_cast<IKSDocumentFilterEx*>(this);
  if (iid == IID_IKSPropertySource) return static_cast<IKSPropertySource*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSDocumentFilter::FilterPropertyFilters(IDispatch** filters) {
  if (!filters) return Error().Raise(E_INVALIDARG);
  *filters = nullptr;
  if (!Bound()) return Error().Raise(E_UNEXPECTED);
  return KsOwnedCollection(*this, kKsPropertyFilterOwnerLink, GUID_NULL, IID_IKSPropertyFilter,
                           kIdsPropertyFilterPropertySet, reinterpret_cast<IKSTableViewCollection**>(filters));
}

HRESULT CKSDocumentFilter::FilterNewPropertyFilter(BSTR name, IDispatch** filter) {
  if (!filter) return Error().Raise(E_INVALIDARG);
  *filter = nullptr;
  if (!Bound()) return Error().Raise(E_UNEXPECTED);
  return KsNewPropertyFilter(*this, kIdsPropertyFilterClass, kKsPropertyFilterOwnerLink, name,
                             reinterpret_cast<IKSPropertyFilter**>(filter));
}

HRESULT CKSDocumentFilter::FilterGetPropertyFilter(BSTR id, IDispatch** filter) {
  if (!filter) return Error().Raise(E_POINTER);
  *filter = nullptr;
  if (!Bound()) return Error().Raise(E_UNEXPECTED);
  // Only this filter's own: another owner's property filter is changed through its owner.
  return KsOpenOwnedObject(*this, id, kKsPropertyFilterOwnerLink, IID_IKSPropertyFilter,
                           reinterpret_cast<void**>(filter));
}

HRESULT CKSDocumentFilter::FilterDocumentTypes(IDispatch** types) {
  if (!types) return Error().Raise(E_INVALIDARG);
  *types = nullptr;
  if (!Bound()) return Error().Raise(E_UNEXPECTED);
  return KsOwnedCollection(*this, kKsFilterDocumentTypeLink, GUID_NULL, IID_IKSDocumentType, kIdsTypePropertySet,
                           reinterpret_cast<IKSTableViewCollection**>(types));
}

HRESULT CKSDocumentFilter::FilterGetShowOutOfScopeDocs(VARIANT_BOOL* show) {
  return KsGetPartBool(*this, E_UNEXPECTED, kIdsShowOutOfScopeDocs, show);
}

HRESULT CKSDocumentFilter::FilterPutShowOutOfScopeDocs(VARIANT_BOOL show) {
  return KsPutPartBool(*this, E_UNEXPECTED, kIdsShowOutOfScopeDocs, show);
}

HRESULT CKSDocumentFilter::get_LogicalOr(VARIANT_BOOL* logicalOr) {
  return KsGetPartBool(*this, E_UNEXPECTED, kIdsFilterLogicalOr, logicalOr);
}

HRESULT CKSDocumentFilter::put_LogicalOr(VARIANT_BOOL logicalOr) {
  return KsPutPartBool(*this, E_UNEXPECTED, kIdsFilterLogicalOr, logicalOr);
}

HRESULT CKSDocumentFilter::GetPropertyDefs(IDispatch** definitions) {
  if (!definitions) return Error().Raise(E_POINTER);
  *definitions = nullptr;
  if (!Bound()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  ComPtr<IKSEDMEnvironment> environment;
  if (SUCCEEDED(hr)) hr = KsGetSectionEnvironment(Error(), section.Get(), &environment);
  if (FAILED(hr)) return hr;
  hr = environment->get_DocumentTypePropertyDefsTableView(definitions);
  return Error().TakeOverFailure(hr, environment.Get());
}

}  // namespace edm
