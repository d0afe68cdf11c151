// The repository's seams to services this server does not have yet. Each answers E_NOTIMPL with error
// information after the checks it can make now, never a success for work not done.
#include "CKSDocumentRepository.h"

namespace {

HRESULT ClearedOut(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return S_OK;
}

}  // namespace

// Seam: the objects deleted as of a moment, compared between two sections opened at the two moments.
HRESULT CKSDocumentRepository::GetDeletedObjects(DATE /*from*/, DATE /*to*/, IDispatch** objects) {
  if (FAILED(ClearedOut(objects))) return Error().Raise(E_POINTER);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().Raise(E_NOTIMPL);
}

// Seam: the navigation views (their levels, not-categorised flag and search area) of the search model.
HRESULT CKSDocumentRepository::GetNavigationItemsWithSearchArea(IDispatch* view, VARIANT /*values*/,
                                                                IDispatch* /*columns*/, LONG /*sort*/,
                                                                VARIANT_BOOL /*useArea*/, LONG limit,
                                                                BSTR /*areaPath*/, IDispatch** items) {
  if (FAILED(ClearedOut(items))) return Error().Raise(E_POINTER);
  constexpr LONG kMaxAreaLimit = 2;
  if (!view || limit < 0 || limit > kMaxAreaLimit) return Error().Raise(E_INVALIDARG);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSDocumentRepository::GetNavigationItems(IDispatch* view, VARIANT values, IDispatch* columns, LONG sort,
                                                  IDispatch** items) {
  return GetNavigationItemsWithSearchArea(view, values, columns, sort, VARIANT_FALSE, 0, nullptr, items);
}

HRESULT CKSDocumentRepository::GetNotCategorizedNavigationItemsWithSearchArea(
    IDispatch* view, VARIANT values, IDispatch* columns, LONG sort, VARIANT_BOOL useArea, LONG limit, BSTR areaPath,
    IDispatch** items) {
  return GetNavigationItemsWithSearchArea(view, values, columns, sort, useArea, limit, areaPath, items);
}

HRESULT CKSDocumentRepository::GetNotCategorizedNavigationItems(IDispatch* view, VARIANT values,
                                                                IDispatch* columns, LONG sort, IDispatch** items) {
  return GetNavigationItemsWithSearchArea(view, values, columns, sort, VARIANT_FALSE, 0, nullptr, items);
}

HRESULT CKSDocumentRepository::RemoveAndPurgeSelection(VARIANT selection) {
  if (selection.vt == VT_EMPTY) return Error().Raise(E_POINTER);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().Raise(E_NOTIMPL);
}
