#include "CUser.h"

#include "CKSTUserManagementNode.h"
#include "CKSToolsRootNode.h"
#include "CUserList.h"
#include "CUserPS.h"
#include "ConsoleMainWindow.h"
#include "MgmtsnapResIds.h"
#include "ToolCommandDispatcher.h"
#include "UserIds.h"
#include "UserState.h"
#include "UserTableCells.h"

#include <Ccl/DialogMessages.h>
#include <userdb/UserDatabaseProvider.h>

namespace {

// A user's names are its own from the start (the class's "User" texts would only be replaced at once).
const NodeClass kUserClass{kUserNodeType,
                           0,
                           0,
                           kImageUserActive,
                           {{MenuPlace::Top, kCmdAbout, u"&About..."},
                            {MenuPlace::Task, kCmdUnlockUserDocuments, u"&Unlock Documents..."}},
                           995,
                           {kCmdUnlockUserDocuments},
                           kVerbProperties | kVerbRefresh,
                           kHelpUsers,
                           {{kIdsColumnName, 200}, {kIdsColumnDescription, 350}}};

}  // namespace

CUser::CUser(CUserList* parent, const CString& name, const CString& fullName, const CString& description, LONG flags,
             LONG row)
    : CKSToolsData(kUserClass), parent_(parent), name_(name), flags_(flags) {
  setNames(fullName, description);
  resultItem().nImage = scopeItem().nImage = scopeItem().nOpenImage = KsUserStateImage(flags);
  columns_ = {name, fullName, description};
  const CcVariant& users = parent_->parent()->GetUserTable(0);
  if (!(V_VT(&users) & VT_ARRAY) || row >= users.GetRowCount()) return;
  for (LONG column : {4, 6, 7}) columns_.push_back(KsTableText(users, row, column));
  columns_.push_back(KsUserStateText(flags));
}

CString CUser::ColumnText(int column) const {
  if (column == 0) return displayName();
  if (column == 1) return name_;
  if (column == 2) return description();
  if (column >= 3 && column <= 6 && static_cast<size_t>(column) < columns_.size()) return columns_[column];
  return CString();
}

HRESULT CUser::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                      DATA_OBJECT_TYPES type) {
  // The double click opens the user's properties (the console's default verb).
  if (event == MMCN_DBLCLICK) return S_FALSE;
  if (event == MMCN_SHOW) return arg && context.console ? InsertColumns(context.console) : S_OK;
  return CKSToolsData::Notify(event, arg, param, context, type);
}

HRESULT CUser::OnRefresh(const NodeContext& context) {
  KsReloadParentList(parent_, context.console);
  parent_->parent()->Disconnect();
  return S_OK;
}

HRESULT CUser::OnCommand(LONG command, const NodeContext& context) {
  if (command != kCmdUnlockUserDocuments) return parent_->RunToolCommand(command, context);
  ToolCommand tool;
  tool.id = command;
  const CString& computer = parent_->parent()->root()->computer();
  if (!computer.IsEmpty()) tool.computer = computer;
  tool.detail1 = CString();
  tool.detail2 = name_;
  bool handled = false;
  const HRESULT hr = ToolCommandDispatcher::ExecuteInConsole(context.console, tool, &handled);
  parent_->parent()->Disconnect();
  return handled ? hr : S_FALSE;
}

HRESULT CUser::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

// The user's sheet is the snap-in's own and runs here, modal; the console opens none (S_FALSE). After a change the
// list is read again, so that it shows the user's new name and state.
HRESULT CUser::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, const NodeContext& context, DATA_OBJECT_TYPES) {
  CKSTUserManagementNode* node = parent_->parent();
  IConsole* console = context.console ? context.console : node->console();
  ComPtr<IICUserDB> database = node->GetUserDatabase(false);
  if (database) {
    std::unique_ptr<CUserPS> sheet = CUserPS::Create(database.Get(), name_, ConsoleMainWindow(console));
    if (sheet && sheet->DoModal() == IDOK && sheet->IsChanged()) KsReloadParentList(parent_, console);
  }
  node->Disconnect();
  return S_FALSE;
}
