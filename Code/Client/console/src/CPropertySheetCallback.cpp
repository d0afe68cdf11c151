#include "CPropertySheetCallback.h"

#include <Base/Boundary.h>

#include <algorithm>

const CvInterfaceEntry* CPropertySheetCallback::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CPropertySheetCallback, IPropertySheetCallback>(), CvEndEntry()};
  return table;
}

HRESULT CPropertySheetCallback::AddPage(IConsolePropertyPage* page) {
  return CvComBoundary([&]() -> HRESULT {
    if (!page) return E_POINTER;
    pages_.emplace_back(page);
    return S_OK;
  });
}

HRESULT CPropertySheetCallback::RemovePage(IConsolePropertyPage* page) {
  return CvComBoundary([&]() -> HRESULT {
    auto found = std::find_if(pages_.begin(), pages_.end(), [&](const auto& p) { return p.Get() == page; });
    if (found == pages_.end()) return E_INVALIDARG;
    pages_.erase(found);
    return S_OK;
  });
}
