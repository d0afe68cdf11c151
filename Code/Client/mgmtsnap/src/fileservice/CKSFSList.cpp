#include "CKSFSList.h"

#include "CKSTKSFSNode.h"
#include "CKSToolsRootNode.h"
#include "NodeConsoleItems.h"
#include "ServiceCommands.h"
#include "ToolMessages.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsMessages.h>

#include <Com/ComBase.h>

#include <algorithm>

namespace {

constexpr HRESULT kNoSuchKey = static_cast<HRESULT>(0x80070002);

}  // namespace

CKSFSList::CKSFSList(const NodeClass& nodeClass, CKSTKSFSNode* parent)
    : CKSToolsContainerNode(nodeClass), parent_(parent) {
  // Inserted into the scope tree without children, so that the console offers no expansion.
  scopeItem().mask |= SDI_CHILDREN;
  scopeItem().cChildren = 0;
}

const char16_t* CKSFSList::computerArgument() const { return parent_->root()->computerArgument(); }

CString CKSFSList::computer() const { return parent_->root()->computer(); }

ToolCommand CKSFSList::MessageArguments() const {
  ToolCommand arguments;
  if (!computer().IsEmpty()) arguments.computer = computer();
  return arguments;
}

void CKSFSList::Load(IConsole* console) {
  WaitCursor wait;
  loaded_ = true;
  DeleteChildren(console);
  setErrorText(CString());
  const HRESULT hr = ReadItems();
  if (FAILED(hr) && hr != kNoSuchKey)
    setErrorText(ToolMessages::Format(KSTOOLS_E_CANNOTACCESSREGISTRY, hr, nullptr, MessageArguments(), 0));
}

void CKSFSList::ReloadLater(IConsole* console) {
  loaded_ = false;
  ShowAgain(console);
}

void CKSFSList::ShowAgain(IConsole* console) {
  if (!console) return;
  // Selecting the list that is shown already shows nothing new: it is read and its items are put in place here.
  if (!shown_) {
    console->SelectScopeItem(scopeItem().ID);
    return;
  }
  Load(console);
  if (errorText().IsEmpty()) SyncResultItems(console);
}

HRESULT CKSFSList::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                          DATA_OBJECT_TYPES type) {
  if (event == MMCN_SHOW) shown_ = arg != 0;
  return CKSToolsContainerNode::Notify(event, arg, param, context, type);
}

void CKSFSList::ListChanged(IConsole* console) {
  setErrorText(CString());
  loaded_ = false;
  if (KsFindResultItem(this, console) == 0) {
    // The service node's refresh may rebuild the root's children, this list among them.
    parent_->RefreshView(console);
    return;
  }
  ShowAgain(console);
}

HRESULT CKSFSList::ItemDeleted(CKSToolsData* item, IConsole* console) {
  loaded_ = false;
  const bool child = std::any_of(children().begin(), children().end(),
                                 [item](const std::unique_ptr<CKSToolsData>& node) { return node.get() == item; });
  // The item's own code is still running: it leaves the result pane now and the children at the next read, which
  // the list's next show makes.
  ComPtr<IResultData> results;
  if (console && item->resultItem().itemID &&
      SUCCEEDED(console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results))))
    results->DeleteItem(item->resultItem().itemID, 0);
  item->resultItem().itemID = 0;
  if (console) console->SelectScopeItem(scopeItem().ID);
  return child ? S_OK : E_FAIL;
}

HRESULT CKSFSList::GetScopePaneInfo(SCOPEDATAITEM* item) {
  const HRESULT hr = CKSToolsContainerNode::GetScopePaneInfo(item);
  if (SUCCEEDED(hr) && (item->mask & SDI_CHILDREN)) item->cChildren = 0;
  return hr;
}

void CKSFSList::PrepareView(const NodeContext& context) {
  if (!loaded_) Load(context.console);
}

HRESULT CKSFSList::OnShow(const NodeContext& context) {
  if (!loaded_) {
    Load(context.console);
    if (!errorText().IsEmpty()) {
      if (context.console) context.console->SelectScopeItem(scopeItem().ID);
      return S_OK;
    }
  }
  if (!context.console) return S_OK;
  InsertColumns(context.console);
  return SyncResultItems(context.console);
}

HRESULT CKSFSList::OnRefresh(const NodeContext& context) {
  ListChanged(context.console);
  return S_OK;
}

HRESULT CKSFSList::RunCommand(LONG command, const NodeContext& context) {
  bool handled = false;
  const HRESULT result = ServiceCommands::Run(command, &handled, context.console, computerArgument(),
                                              CKSTKSFSNode::kServiceName);
  if (handled) return result;
  if (KsFindResultItem(this, context.console) == 0) context.console->SelectScopeItem(scopeItem().ID);
  return ListCommand(command, context);
}

HRESULT CKSFSList::OnCommand(LONG command, const NodeContext& context) { return RunCommand(command, context); }
