#include "CKSTKSFSNode.h"

#include "CKSFSDrivesList.h"
#include "CKSFSFilterList.h"
#include "CKSFSSharesList.h"
#include "CKSToolsRootNode.h"
#include "FileServiceIds.h"
#include "MgmtsnapResIds.h"
#include "NodeChildren.h"
#include "NodeConsoleItems.h"
#include "NodeImages.h"
#include "ServiceCommands.h"
#include "TemporaryFilesPage.h"

namespace {

constexpr GUID kFileServiceNodeType = {0x517F03FA, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};

// The web-access node's toolbar has other buttons; the toolbar map is keyed by this id, so it is the node's own.
constexpr int kFileServiceToolbar = 22001;

const NodeClass kFileServiceClass{kFileServiceNodeType,
                                  kIdsFileServiceName,
                                  kIdsFileServiceDescription,
                                  kImageFileSystemService,
                                  {{MenuPlace::Top, kCmdAbout, u"&About..."},
                                   {MenuPlace::Task, kCmdStartService, u"Sta&rt Service"},
                                   {MenuPlace::Task, kCmdStopService, u"St&op Service"},
                                   {MenuPlace::Task, kCmdRestartService, u"&Restart Service"}},
                                  kFileServiceToolbar,
                                  {kCmdStartService, kCmdStopService, kCmdRestartService},
                                  kVerbProperties | kVerbRefresh,
                                  1033,
                                  {{kIdsColumnName, 200}, {kIdsColumnDescription, 350}}};

}  // namespace

std::unique_ptr<CKSToolsData> NewFileSystemServiceNode(CKSToolsRootNode* root, IConsole*) {
  return std::make_unique<CKSTKSFSNode>(root);
}

CKSTKSFSNode::CKSTKSFSNode(CKSToolsRootNode* root) : CServiceNode(kFileServiceClass, root, kServiceName) {
  UpdateStatus(nullptr);
  AppendChild(std::make_unique<CKSFSFilterList>(this));
  if (root->drivesListFlag() >= 0) AppendChild(std::make_unique<CKSFSDrivesList>(this));
  if (root->sharesListFlag() >= 0) AppendChild(std::make_unique<CKSFSSharesList>(this));
}

void CKSTKSFSNode::RefreshView(IConsole* console) {
  if (!console) return;
  if (KsFindResultItem(this, console) == 0) {
    root()->CreateChildren(console);
    return;
  }
  console->SelectScopeItem(scopeItem().ID);
}

HRESULT CKSTKSFSNode::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                             DATA_OBJECT_TYPES type) {
  const HRESULT hr = CServiceNode::Notify(event, arg, param, context, type);
  if (event == MMCN_EXPAND && arg && context.console) return SyncScopeItems(context.console);
  return hr;
}

HRESULT CKSTKSFSNode::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle,
                                          const NodeContext& context, DATA_OBJECT_TYPES type) {
  KsAddPage(callback, KsCreateFileSystemParametersPage(root()->computerArgument()));
  return CServiceNode::CreatePropertyPages(callback, handle, context, type);
}

HRESULT CKSTKSFSNode::OnShow(const NodeContext& context) {
  if (!context.console) return S_OK;
  InsertColumns(context.console);
  return SyncScopeItems(context.console);
}

HRESULT CKSTKSFSNode::OnRefresh(const NodeContext& context) {
  RefreshView(context.console);
  return S_OK;
}

HRESULT CKSTKSFSNode::OnCommand(LONG command, const NodeContext& context) {
  bool handled = false;
  const HRESULT result = ServiceCommands::Run(command, &handled, context.console, root()->computerArgument(),
                                              kServiceName);
  if (!handled) return S_FALSE;
  root()->NotifyChildrenPropertyChange(context);
  UpdateStatus(context.console);
  return result;
}
