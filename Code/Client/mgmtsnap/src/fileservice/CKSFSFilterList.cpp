#include "CKSFSFilterList.h"

#include "CKSFSFilter.h"
#include "ConsoleMainWindow.h"
#include "FileServiceIds.h"
#include "FileServiceMenus.h"
#include "ImportFilterList.h"
#include "MgmtsnapResIds.h"
#include "NewFilterDialog.h"
#include "NodeImages.h"
#include "TestFiltersDialog.h"

#include <KsTools/KsToolsFileSystem.h>

#include <Com/ComBase.h>

namespace {

constexpr GUID kFilterListNodeType = {0x517F03FB, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};

const NodeClass kFilterListClass{kFilterListNodeType,
                                 kIdsFiltersName,
                                 kIdsFiltersDescription,
                                 kImageFilters,
                                 kFilterMenu,
                                 793,
                                 kFilterButtons,
                                 kVerbRefresh,
                                 1029,
                                 {{kIdsColumnFilter, 200}, {kIdsColumnDescription, 350}}};

}  // namespace

CKSFSFilterList::CKSFSFilterList(CKSTKSFSNode* parent) : CKSFSList(kFilterListClass, parent) {}

HRESULT CKSFSFilterList::ReadItems() {
  std::vector<ImportFilter> filters;
  const HRESULT hr = ReadImportFilterList(computerArgument(), &filters);
  if (FAILED(hr)) return hr;
  for (const ImportFilter& filter : filters)
    AppendChild(std::make_unique<CKSFSFilter>(this, filter.first, filter.second));
  return S_OK;
}

void CKSFSFilterList::SelectMatching(const CString& name, IConsole* console) const {
  ComPtr<IResultData> results;
  if (!console || FAILED(console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results)))) return;
  for (const auto& child : children()) {
    if (!child->resultItem().itemID) continue;
    const bool matches = !name.IsEmpty() && KsMatchFilterMask(child->displayName(), name) == 0;
    results->ModifyItemState(0, child->resultItem().itemID, matches ? LVIS_SELECTED : 0, matches ? 0 : LVIS_SELECTED);
  }
}

void CKSFSFilterList::FilterAdded(IConsole* console) {
  Load(console);
  if (console) SyncResultItems(console);
}

HRESULT CKSFSFilterList::ListCommand(LONG command, const NodeContext& context) {
  switch (command) {
    case kCmdNewFilter: {
      NewFilterDialog dialog(ConsoleMainWindow(context.console), computer(), this, context.console);
      dialog.exec();
      // Each filter made reloaded the list while it was shown; otherwise the next show reads it.
      if (!context.console) ReloadLater(nullptr);
      return S_OK;
    }
    case kCmdTestFilters: {
      TestFiltersDialog dialog(ConsoleMainWindow(context.console), this, context.console);
      dialog.exec();
      return S_OK;
    }
    default:
      return E_FAIL;
  }
}
