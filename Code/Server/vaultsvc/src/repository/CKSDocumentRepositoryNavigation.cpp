// The repository's navigation methods: the work is the search model's (CKSNavigationItems); the table views go
// out as their automation face. Content terms of the view's filters ask the data store's full-text index.
#include "repository/CKSDocumentRepository.h"

#include "search/CKSNavigationItems.h"
#include "contentindex/KsIndexContentSearch.h"

#include <objsrv/KsomTableView.h>

namespace {

using Area = edm::CKSNavigationItems::Area;

Area CallerArea(VARIANT_BOOL useArea, LONG limit, BSTR areaPath) {
  Area area;
  area.given = useArea != VARIANT_FALSE;
  area.limit = limit;
  area.path = areaPath;
  return area;
}

template <class List>
HRESULT ListItemsOnce(CKSDocumentRepository& repository, IDispatch** items, List& list) {
  edm::KsIndexContentSearch content(repository);
  edm::CKSNavigationItems navigation(repository);
  navigation.SetContentSearch(&content);
  ComPtr<IKSTableViewROCollection> view;
  const HRESULT hr = list(navigation, items ? &view : nullptr);
  if (SUCCEEDED(hr) && items) *items = view.Detach();
  return hr;
}

// The view's levels and collections that a listing let go of may have cleared the thread's error information on
// their way out: a failure is published again once they are gone.
template <class List>
HRESULT ListItems(CKSDocumentRepository& repository, IDispatch** items, List list) {
  if (items) *items = nullptr;
  const HRESULT hr = ListItemsOnce(repository, items, list);
  if (FAILED(hr)) repository.Error().Publish();
  return hr;
}

}  // namespace

HRESULT CKSDocumentRepository::GetNavigationItemsWithSearchArea(IDispatch* view, VARIANT values, IDispatch* columns,
                                                                LONG sort, VARIANT_BOOL useArea, LONG limit,
                                                                BSTR areaPath, IDispatch** items) {
  return ListItems(*this, items, [&](edm::CKSNavigationItems& navigation, IKSTableViewROCollection** out) {
    return navigation.Items(view, values, columns, sort, CallerArea(useArea, limit, areaPath), out);
  });
}

HRESULT CKSDocumentRepository::GetNavigationItems(IDispatch* view, VARIANT values, IDispatch* columns, LONG sort,
                                                  IDispatch** items) {
  return GetNavigationItemsWithSearchArea(view, values, columns, sort, VARIANT_FALSE, 0, nullptr, items);
}

HRESULT CKSDocumentRepository::GetNotCategorizedNavigationItemsWithSearchArea(
    IDispatch* view, VARIANT values, IDispatch* columns, LONG sort, VARIANT_BOOL useArea, LONG limit, BSTR areaPath,
    IDispatch** items) {
  return ListItems(*this, items, [&](edm::CKSNavigationItems& navigation, IKSTableViewROCollection** out) {
    return navigation.NotCategorizedItems(view, values, columns, sort, CallerArea(useArea, limit, areaPath), out);
  });
}

HRESULT CKSDocumentRepository::GetNotCategorizedNavigationItems(IDispatch* view, VARIANT values,
                                                                IDispatch* columns, LONG sort, IDispatch** items) {
  return GetNotCategorizedNavigationItemsWithSearchArea(view, values, columns, sort, VARIANT_FALSE, 0, nullptr,
                                                        items);
}
