#include "CKSFSFilter.h"

#include "CKSFSFilterList.h"
#include "ConsoleMainWindow.h"
#include "EditFilterPage.h"
#include "FileServiceIds.h"
#include "FileServiceMenus.h"
#include "ImportFilterList.h"
#include "MgmtsnapResIds.h"
#include "NodeConsoleItems.h"
#include "NodeImages.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"

#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsConnection.h>

#include <Com/BStr.h>

namespace {

constexpr GUID kFilterNodeType = {0x517F03FC, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};

const NodeClass kFilterClass{kFilterNodeType,
                             0,
                             0,
                             kImageFilter,
                             kFilterMenu,
                             793,
                             kFilterButtons,
                             kVerbProperties | kVerbDelete | kVerbRefresh,
                             1029,
                             kItemColumns};

}  // namespace

CKSFSFilter::CKSFSFilter(CKSFSFilterList* list, const CString& mask, const CString& description)
    : CKSFSItem(kFilterClass, list) {
  setNames(mask, description);
}

void CKSFSFilter::Reload(IConsole* console) {
  std::vector<ImportFilter> filters;
  if (ReadImportFilterList(list()->computerArgument(), &filters) == S_OK) {
    for (const ImportFilter& filter : filters) {
      if (filter.first.Compare(mask()) != 0) continue;
      setNames(filter.first, filter.second);
      KsUpdateNodeItems(this, console);
      return;
    }
  }
  list()->ReloadLater(console);
}

HRESULT CKSFSFilter::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext&,
                                         DATA_OBJECT_TYPES type) {
  ComPtr<IDataObject> data;
  GetDataObject(&data, type);
  KsAddPage(callback,
            KsCreateEditFilterPage(list()->computerArgument(), mask(), description(), data.Get(), handle, true));
  return S_OK;
}

HRESULT CKSFSFilter::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CKSFSFilter::OnPropertyChange(const NodeContext& context) {
  Reload(context.console);
  return S_OK;
}

HRESULT CKSFSFilter::OnDelete(const NodeContext& context) {
  BStr computer;
  computer.Attach(KsGetComputerDisplayName(list()->computerArgument()));
  const CString question = FormatSnapinString(kIdsConfirmDeleteFilter, {computer.Get(), mask().GetString()});
  if (SnapinMessageBox::Show(ConsoleMainWindow(context.console), question, kMbOkCancel | kMbIconQuestion) != kIdOk)
    return E_FAIL;
  const HRESULT hr = KsRemoveImportFilter(list()->computerArgument(), mask());
  if (FAILED(hr)) {
    ToolMessages::Show(ConsoleMainWindow(context.console), KSTOOLS_E_CANNOTACCESSREGISTRY, hr, nullptr,
                       list()->MessageArguments(), 0);
    return hr;
  }
  return list()->ItemDeleted(this, context.console);
}
