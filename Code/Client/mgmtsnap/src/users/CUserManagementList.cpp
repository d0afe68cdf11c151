#include "CUserManagementList.h"

#include "CKSTUserManagementNode.h"
#include "CKSToolsRootNode.h"
#include "ToolCommandDispatcher.h"
#include "WaitCursor.h"

CUserManagementList::CUserManagementList(const NodeClass& nodeClass, CKSTUserManagementNode* parent)
    : CKSToolsContainerNode(nodeClass), parent_(parent) {
  // The list's scope item is inserted saying it has no children, so that the console draws no expand arrow on it.
  scopeItem().mask |= SDI_CHILDREN;
  scopeItem().cChildren = 0;
}

void KsReloadParentList(CUserManagementList* list, IConsole* console) { list->Reload(console); }

void CUserManagementList::Reload(IConsole* console) {
  loaded_ = false;
  if (!console) return;
  if (KsIsInResultPane(console, *this)) {
    parent_->RefreshView(console);
  } else if (shown_) {
    LoadShown(console);
  } else {
    console->SelectScopeItem(scopeItem().ID);
  }
}

void CUserManagementList::LoadShown(IConsole* console) {
  NodeContext context;
  context.console = console;
  PrepareView(context);
  // A list that cannot be read is shown again, now in the message view.
  if (!errorText().IsEmpty()) {
    console->SelectScopeItem(scopeItem().ID);
  } else {
    SyncResultItems(console);
  }
  parent_->Disconnect();
}

HRESULT CUserManagementList::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                                    DATA_OBJECT_TYPES type) {
  if (event == MMCN_SHOW) shown_ = arg != 0;
  return CKSToolsContainerNode::Notify(event, arg, param, context, type);
}

// The entries are read before the console chooses the view, so that a list that cannot be read shows why in the
// message view at once.
void CUserManagementList::PrepareView(const NodeContext& context) {
  if (loaded_) return;
  parent_->GetUserDatabase(true);
  WaitCursor wait;
  Load(context.console);
}

HRESULT CUserManagementList::OnShow(const NodeContext& context) {
  HRESULT hr = S_OK;
  if (context.console) {
    InsertColumns(context.console);
    hr = SyncResultItems(context.console);
  }
  parent_->Disconnect();
  return hr;
}

// Showing the node anew rebuilds the root's children, this list among them: nothing of it is used after.
HRESULT CUserManagementList::OnRefresh(const NodeContext& context) {
  parent_->Disconnect();
  Reload(context.console);
  return S_OK;
}

HRESULT CUserManagementList::GetScopePaneInfo(SCOPEDATAITEM* item) {
  const HRESULT hr = CKSToolsContainerNode::GetScopePaneInfo(item);
  if (SUCCEEDED(hr) && (item->mask & SDI_CHILDREN)) item->cChildren = 0;
  return hr;
}

HRESULT CUserManagementList::RunToolCommand(LONG command, const NodeContext& context) {
  ToolCommand tool;
  tool.id = command;
  const CString& computer = parent_->root()->computer();
  if (!computer.IsEmpty()) tool.computer = computer;
  bool handled = false;
  ToolCommandDispatcher::ExecuteInConsole(context.console, tool, &handled);
  parent_->Disconnect();
  return handled ? S_OK : S_FALSE;
}

HRESULT CUserManagementList::OnCommand(LONG command, const NodeContext& context) {
  return RunToolCommand(command, context);
}
