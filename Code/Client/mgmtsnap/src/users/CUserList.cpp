#include "CUserList.h"

#include "CKSTUserManagementNode.h"
#include "CUser.h"
#include "CUserPS.h"
#include "ConsoleMainWindow.h"
#include "NewNames.h"
#include "UserDatabaseGuard.h"
#include "UserObjects.h"
#include "MgmtsnapResIds.h"
#include "UserIds.h"
#include "UserTableCells.h"

#include <Ksl/UserTables.h>

#include <Com/BStr.h>

namespace {

const NodeClass kUserListClass{kUserListNodeType,
                               kIdsUserListName,
                               kIdsUserListDescription,
                               kImageUserListNode,
                               {{MenuPlace::Top, kCmdAbout, u"&About..."}, {MenuPlace::New, kCmdNewUser, u"&User..."}},
                               1070,
                               {kCmdNewUser},
                               kVerbRefresh,
                               kHelpUsers,
                               // Seven columns share the result pane of the console at its own size and a
                               // little below it, so that a user's state, the last of them, is in view without
                               // scrolling; the user drags a column wider where a text needs it.
                               {{kIdsColumnFullName, 105},
                                {kIdsColumnName, 75},
                                {kIdsColumnDescription, 115},
                                {kIdsColumnInitials, 50},
                                {kIdsColumnTitle, 70},
                                {kIdsColumnUnit, 60},
                                {kIdsColumnUserStatus, 65}}};

}  // namespace

CUserList::CUserList(CKSTUserManagementNode* parent) : CUserManagementList(kUserListClass, parent) {}

void CUserList::Load(IConsole* console) {
  DeleteChildren(console);
  setErrorText(CString());
  const CcVariant& users = parent()->GetUserTable(CKSTUserManagementNode::kFreshTable | KSL::KS_USERS_COLUMN4);
  setLoaded(true);
  const LONG rows = users.GetRowCount();
  for (LONG row = 0; row < rows; ++row)
    AppendChild(std::make_unique<CUser>(this, KsTableText(users, row, 1), KsTableText(users, row, 2),
                                        KsTableText(users, row, 3), KsTableNumber(users, row, 11), row));
}

HRESULT CUserList::OnCommand(LONG command, const NodeContext& context) { return RunCommand(command, context); }

HRESULT CUserList::RunCommand(LONG command, const NodeContext& context) {
  if (command == kCmdNewUser) return NewUser(context);
  return RunToolCommand(command, context);
}

HRESULT CUserList::NewUser(const NodeContext& context) {
  ComPtr<IICUserDB> database = parent()->GetUserDatabase(false);
  ComPtr<IICUserDB7> creator = KsUserDatabase7(database.Get());
  if (!creator) {
    parent()->Disconnect();
    return E_FAIL;
  }
  QWidget* window = ConsoleMainWindow(context.console);
  CString name;
  ComPtr<IICUser> created;
  if (KsAskNewUserName(window, &name) &&
      SUCCEEDED(UserDatabaseGuard(window).Check(creator->CreateUser(BStr(name.GetString()).Get(), &created)))) {
    created.Reset();
    std::unique_ptr<CUserPS> sheet = CUserPS::Create(database.Get(), name, window, &parent()->GetUserTable(0),
                                                     parent()->GetServer(false).Get());
    if (sheet) sheet->DoModal();
    sheet.reset();
    parent()->Disconnect();
    // Reading the list again may delete the item the command came from: nothing of it is used after.
    Reload(context.console);
    return S_OK;
  }
  parent()->Disconnect();
  return S_OK;
}
