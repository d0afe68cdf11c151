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
#include "SnapinMessageBox.h"
#include "ToolMessages.h"
#include "UserDatabaseGuard.h"
#include "UserObjects.h"

#include <Ccl/ComputerName.h>
#include <Ccl/DialogMessages.h>
#include <Console/PropertyChange.h>
#include <Ksl/UserTables.h>
#include <KsTools/KsToolsMessages.h>
#include <userdb/UserDatabaseProvider.h>

#include <Com/ComBase.h>

namespace {

constexpr UINT kIdsDeleteUserQuestion = 835;

// A user's names are its own from the start (the class's "User" texts would only be replaced at once).
const NodeClass kUserClass{kUserNodeType,
                           0,
                           0,
                           kImageUserActive,
                           {{MenuPlace::Top, kCmdAbout, u"&About..."},
                            {MenuPlace::Task, kCmdUnlockUserDocuments, u"&Unlock Documents..."}},
                           995,
                           {kCmdNewUser, kCmdUnlockUserDocuments},
                           kVerbProperties | kVerbDelete | kVerbRefresh,
                           kHelpUsers,
                           {{kIdsColumnName, 200}, {kIdsColumnDescription, 350}}};

}  // namespace

CUser::CUser(CUserList* parent, const CString& name, const CString& fullName, const CString& description, LONG flags,
             LONG row)
    : CKSToolsData(kUserClass), parent_(parent), name_(name), flags_(flags) {
  setNames(fullName, description);
  resultItem().nImage = scopeItem().nImage = scopeItem().nOpenImage = KsUserStateImage(flags);
  ReadColumns(parent_->parent()->GetUserTable(0), row);
}

void CUser::ReadColumns(const CcVariant& users, LONG row) {
  columns_ = {name_, displayName(), description()};
  if (!(V_VT(&users) & VT_ARRAY) || row < 0 || row >= users.GetRowCount()) return;
  for (LONG column : {4, 6, 7}) columns_.push_back(KsTableText(users, row, column));
  columns_.push_back(KsUserStateText(flags_));
}

// The user's row read anew; the item shows it in place (the list is not read again while the console still holds
// this item's data).
void CUser::Redraw(IConsole* console) {
  const CcVariant& users =
      parent_->parent()->GetUserTable(CKSTUserManagementNode::kFreshTable | KSL::KS_USERS_COLUMN4);
  const LONG row = CcVariant::FindRow(users, name_.GetString());
  if (row < 0) {
    // Gone from the database: the list is read again at its next show.
    parent_->MarkStale();
    return;
  }
  const CString fullName = KsTableText(users, row, 2);
  setNames(fullName.IsEmpty() ? name_ : fullName, KsTableText(users, row, 3));
  flags_ = KsTableNumber(users, row, 11);
  resultItem().nImage = scopeItem().nImage = scopeItem().nOpenImage = KsUserStateImage(flags_);
  ReadColumns(users, row);
  ComPtr<IResultData> results;
  if (!console || !resultItem().itemID ||
      FAILED(console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results))))
    return;
  RESULTDATAITEM item{};
  item.mask = RDI_IMAGE;
  item.nImage = resultItem().nImage;
  item.itemID = resultItem().itemID;
  results->SetItem(&item);
  results->UpdateItem(item.itemID);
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
  // The double click opens the user's properties: they become the console's default verb, which it then runs.
  if (event == MMCN_DBLCLICK) return MakePropertiesTheDefault(context.console);
  if (event == MMCN_SHOW) return arg && context.console ? InsertColumns(context.console) : S_OK;
  if (event == MMCN_DELETE) return OnDelete(context);
  return CKSToolsData::Notify(event, arg, param, context, type);
}

// Asks first; a refusal of the database is shown twice over (its own message, then which user on which computer)
// and the item stays. After the deletion the list is read again, which deletes this item: nothing is used after.
HRESULT CUser::OnDelete(const NodeContext& context) {
  CKSTUserManagementNode* node = parent_->parent();
  if (SnapinMessageBox::ShowInConsole(context.console, kIdsDeleteUserQuestion, kMbYesNo | kMbIconQuestion, CString(),
                                      node->root()->computerArgument(), displayName().GetString()) != kIdYes)
    return E_FAIL;
  QWidget* window = ConsoleMainWindow(context.console);
  ComPtr<IICUserDB7> deleter = KsUserDatabase7(node->GetUserDatabase(false).Get());
  VARIANT key = KsNameVariant(name_);
  const HRESULT hr = UserDatabaseGuard(window).Check(deleter ? deleter->DeleteUser(key) : E_NOINTERFACE);
  VariantClear(&key);
  if (FAILED(hr)) {
    ToolCommand arguments;
    const CString& computer = node->root()->computer();
    arguments.computer = computer.IsEmpty() ? CcGetComputerName(0) : computer;
    arguments.detail1 = name_;
    ToolMessages::Show(window, KSTOOLS_E_CANNOTDELETEUSER, hr, nullptr, arguments, 0);
    node->Disconnect();
    return hr;
  }
  node->Disconnect();
  KsReloadParentList(parent_, context.console);
  return S_OK;
}

// Reading the list again deletes this item (and showing the node anew its list): nothing is used after.
HRESULT CUser::OnRefresh(const NodeContext& context) {
  parent_->parent()->Disconnect();
  KsReloadParentList(parent_, context.console);
  return S_OK;
}

HRESULT CUser::OnCommand(LONG command, const NodeContext& context) {
  if (command != kCmdUnlockUserDocuments) return parent_->RunCommand(command, context);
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
// item shows the user as the database has it then.
HRESULT CUser::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR handle, const NodeContext& context,
                                   DATA_OBJECT_TYPES) {
  // No page of the console's sheet tells of changes: the handle is let go at once.
  if (handle) MMCFreeNotifyHandle(handle);
  CKSTUserManagementNode* node = parent_->parent();
  // The console is the caller's: the node keeps none, since a console held by a node of the console's own snap-in
  // would keep both alive.
  IConsole* console = context.console;
  ComPtr<IICUserDB> database = node->GetUserDatabase(false);
  if (database) {
    std::unique_ptr<CUserPS> sheet = CUserPS::Create(database.Get(), name_, ConsoleMainWindow(console),
                                                     &node->GetUserTable(0), node->GetServer(false).Get());
    if (sheet && sheet->DoModal() == IDOK && sheet->IsChanged()) Redraw(console);
  }
  node->Disconnect();
  return S_FALSE;
}
