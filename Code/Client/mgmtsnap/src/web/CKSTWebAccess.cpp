#include "CKSTWebAccess.h"

#include "CKSTWebLocation.h"
#include "CKSToolsRootNode.h"
#include "ConsoleMainWindow.h"
#include "MgmtsnapResIds.h"
#include "NodeImages.h"
#include "PageCreators.h"
#include "ServiceCommands.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "ToolCommandDispatcher.h"
#include "VaultLocationText.h"
#include "WaitCursor.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsWebClient.h>

#include <Base/LocalMemory.h>
#include <Com/BStr.h>

namespace {

constexpr HRESULT kNoSuchKey = static_cast<HRESULT>(0x80070002);

const NodeClass kWebAccessClass{kWebAccessNodeType,
                                kIdsWebAccessName,
                                kIdsWebAccessDescription,
                                kImageWebAccess,
                                {{MenuPlace::Top, kCmdAbout, u"&About..."},
                                 {MenuPlace::New, kCmdNewWebLocation, u"&Web Location..."},
                                 {MenuPlace::Task, kCmdStartService, u"&Start Service..."},
                                 {MenuPlace::Task, kCmdStopService, u"St&op Service..."},
                                 {MenuPlace::Task, kCmdRestartService, u"&Restart Service"}},
                                783,
                                {kCmdStartService, kCmdStopService, kCmdRestartService, 0, kCmdNewWebLocation},
                                kVerbProperties | kVerbRefresh,
                                1039,
                                {{kIdsColumnName, 200}, {kIdsColumnVault, 350}}};

}  // namespace

CKSTWebAccess::CKSTWebAccess(CKSToolsRootNode* root) : CServiceNode(kWebAccessClass, root, u"W3SVC") {
  UpdateStatus(nullptr);
}

bool CKSTWebAccess::WebClientConfigured() const {
  LONG configured = 0;
  return SUCCEEDED(KsIsWebClientConfigured(root()->computerArgument(), &configured)) && configured;
}

bool CKSTWebAccess::IsCommandEnabled(LONG command) const {
  return command != kCmdNewWebLocation || WebClientConfigured();
}

void CKSTWebAccess::BuildWebLocationList(IConsole* console) {
  loaded_ = true;
  DeleteChildren(console);
  setErrorText(CString());
  const char16_t* computer = root()->computerArgument();
  for (DWORD index = 0;; ++index) {
    BStr key;
    const HRESULT hr = KsEnumPublishedLocations(computer, index, &key);
    if (hr != S_OK) {
      if (index == 0 && FAILED(hr) && hr != kNoSuchKey) {
        LPWSTR text = KsToolsFormatMessage(KSTOOLS_E_CANNOTACCESSREGISTRY, hr, nullptr, nullptr, computer, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        setErrorText(text ? CString(text) : CString());
        LocalFree(text);
      }
      return;
    }
    BStr location, name;
    if (FAILED(KsGetPublishedLocation(computer, key.Get(), &location, &name, nullptr, nullptr))) continue;
    const std::optional<CString> described = KsDescribeVaultLocation(location.Get(), computer, nullptr, nullptr);
    AppendChild(std::make_unique<CKSTWebLocation>(this, CString(key.View()), CString(name.View()),
                                                  described ? *described : CString(location.View())));
  }
}

HRESULT CKSTWebAccess::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                              DATA_OBJECT_TYPES type) {
  if (event == MMCN_SHOW) shown_ = arg != 0;
  return CServiceNode::Notify(event, arg, param, context, type);
}

void CKSTWebAccess::PrepareView(const NodeContext& context) {
  if (loaded_) return;
  WaitCursor wait;
  BuildWebLocationList(context.console);
}

HRESULT CKSTWebAccess::OnShow(const NodeContext& context) {
  if (!context.console) return S_OK;
  InsertColumns(context.console);
  return SyncResultItems(context.console);
}

void CKSTWebAccess::ListChanged(const NodeContext& context) {
  loaded_ = false;
  if (!shown_ || !context.console) return;
  PrepareView(context);
  SyncResultItems(context.console);
}

HRESULT CKSTWebAccess::OnRefresh(const NodeContext& context) {
  loaded_ = false;
  if (context.console) context.console->SelectScopeItem(scopeItem().ID);
  ListChanged(context);
  return S_OK;
}

HRESULT CKSTWebAccess::RunCommand(LONG command, const NodeContext& context) {
  bool serviceCommand = false;
  const HRESULT result =
      ServiceCommands::Run(command, &serviceCommand, context.console, root()->computerArgument(), serviceName());
  if (serviceCommand) {
    root()->NotifyChildrenPropertyChange(context);
    UpdateStatus(context.console);
    return result;
  }
  ToolCommand tool;
  tool.id = command;
  if (!root()->computer().IsEmpty()) tool.computer = root()->computer();
  bool handled = false;
  const HRESULT hr = ToolCommandDispatcher::ExecuteInConsole(context.console, tool, &handled);
  if (handled && hr == S_OK && command == kCmdNewWebLocation) ListChanged(context);
  return handled ? S_OK : S_FALSE;
}

HRESULT CKSTWebAccess::OnCommand(LONG command, const NodeContext& context) { return RunCommand(command, context); }

HRESULT CKSTWebAccess::DeleteLocation(CKSTWebLocation* location, const NodeContext& context) {
  BStr display;
  display.Attach(KsGetComputerDisplayName(root()->computerArgument()));
  const CString question =
      FormatSnapinString(kIdsConfirmDeleteLocation, {display.Get(), location->displayName().GetString()});
  if (SnapinMessageBox::Show(ConsoleMainWindow(context.console), question, kMbOkCancel | kMbIconQuestion) !=
      kIdOk)
    return E_FAIL;
  ToolCommand command;
  command.id = kCmdDeleteWebLocation;
  if (!root()->computer().IsEmpty()) command.computer = root()->computer();
  command.vault = location->key();
  bool handled = false;
  const HRESULT hr = ToolCommandDispatcher::ExecuteInConsole(context.console, command, &handled);
  if (!handled || FAILED(hr)) return E_FAIL;
  ListChanged(context);
  return S_OK;
}

HRESULT CKSTWebAccess::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle,
                                           const NodeContext& context, DATA_OBJECT_TYPES type) {
  CServiceNode::CreatePropertyPages(callback, handle, context, type);
  KsAddPage(callback, KsCreateWebAccessPage(root()->computerArgument()));
  return S_OK;
}
