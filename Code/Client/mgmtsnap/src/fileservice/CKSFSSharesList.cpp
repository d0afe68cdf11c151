#include "CKSFSSharesList.h"

#include "CKSFSShare.h"
#include "CKSToolsRootNode.h"
#include "CKSTKSFSNode.h"
#include "ConsoleMainWindow.h"
#include "DefaultShare.h"
#include "FileServiceIds.h"
#include "FileServiceMenus.h"
#include "FileServiceWizards.h"
#include "MgmtsnapResIds.h"
#include "NodeConsoleItems.h"
#include "NodeImages.h"
#include "PageCreators.h"
#include "ShareRecords.h"
#include "SnapinMessageBox.h"
#include "ToolMessages.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsMessages.h>

#include <Com/BStr.h>

namespace {

constexpr GUID kSharesListNodeType = {0x517F03FF, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};
constexpr HRESULT kNoSuchShare = static_cast<HRESULT>(0x80070906);

const NodeClass kSharesListClass{kSharesListNodeType,
                                 kIdsSharesName,
                                 kIdsSharesDescription,
                                 kImageShares,
                                 kShareMenu,
                                 807,
                                 kShareButtons,
                                 kVerbProperties | kVerbRefresh,
                                 1033,
                                 {{kIdsColumnName, 100},
                                  {kIdsColumnPath, 100},
                                  {kIdsColumnComment, 200},
                                  {kIdsColumnShareStatus, 150}}};

}  // namespace

CKSFSSharesList::CKSFSSharesList(CKSTKSFSNode* parent) : CKSFSList(kSharesListClass, parent) {}

bool CKSFSSharesList::IsCommandEnabled(LONG command) const { return command != kCmdUseShareInServer; }

HRESULT CKSFSSharesList::ReadItems() {
  HKEY key = nullptr;
  const HRESULT hr = KsOpenSharesKey(computerArgument(), TRUE, &key);
  if (FAILED(hr)) return hr;
  const CString defaultName = KsDefaultShareName(computerArgument());
  for (DWORD index = 0;; ++index) {
    BStr name;
    if (KsEnumRegistryValueName(key, index, &name) != S_OK) break;
    KS_SHARE_INFO record{};
    record.maxUses = -1;
    if (SUCCEEDED(KsReadShareRecord(key, name.Get(), &record))) {
      const bool isDefault = !defaultName.IsEmpty() && defaultName.CompareNoCase(record.netname) == 0;
      AppendChild(std::make_unique<CKSFSShare>(this, record, isDefault));
    }
    KsClearShareInfo(&record);
  }
  RegCloseKey(key);
  return S_OK;
}

HRESULT CKSFSSharesList::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, const NodeContext&,
                                             DATA_OBJECT_TYPES type) {
  ComPtr<IDataObject> data;
  GetDataObject(&data, type);
  KsAddPage(callback, KsCreateServicePage(computerArgument(), u"LanmanServer", data.Get(), handle, true));
  return S_OK;
}

HRESULT CKSFSSharesList::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

void CKSFSSharesList::UpdateAllStatus(IConsole* console) {
  WaitCursor wait;
  for (const auto& child : children()) static_cast<CKSFSShare*>(child.get())->ResetStatus(console);
}

HRESULT CKSFSSharesList::OnPropertyChange(const NodeContext& context) {
  UpdateAllStatus(context.console);
  return S_OK;
}

void CKSFSSharesList::StartOrStopAll(bool start, const NodeContext& context) {
  QWidget* window = ConsoleMainWindow(context.console);
  for (const auto& child : children()) {
    auto* share = static_cast<CKSFSShare*>(child.get());
    for (;;) {
      HRESULT hr = share->StartOrStop(window, start);
      // Stopping a share that is not shared has nothing to do.
      if (!start && hr == kNoSuchShare) hr = S_OK;
      share->ResetStatus(context.console);
      if (SUCCEEDED(hr)) break;
      const CString text = KsShareFailureText(start ? KSTOOLS_E_CANNOTSHAREPATH : KSTOOLS_E_CANNOTDELETESHARE, hr,
                                              computerArgument(), share->record());
      const int answer = SnapinMessageBox::Show(window, text, kMbAbortRetryIgnore | kMbIconError);
      if (answer == kIdRetry) continue;
      if (answer == kIdAbort) return;
      break;
    }
  }
}

HRESULT CKSFSSharesList::ListCommand(LONG command, const NodeContext& context) {
  CKSToolsRootNode* root = parent()->root();
  switch (command) {
    case kCmdNewShare:
      FileServiceWizards::AddShare(ConsoleMainWindow(context.console), computerArgument());
      // The list may go with the root's children; only the root is used afterwards.
      ListChanged(context.console);
      root->NotifyChildrenPropertyChange(context);
      return S_OK;
    case kCmdStartShare:
    case kCmdStopShare:
      StartOrStopAll(command == kCmdStartShare, context);
      root->NotifyChildrenPropertyChange(context);
      return S_OK;
    default:
      return E_FAIL;
  }
}
