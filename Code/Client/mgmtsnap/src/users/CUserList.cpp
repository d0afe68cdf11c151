#include "CUserList.h"

#include "CKSTUserManagementNode.h"
#include "CUser.h"
#include "MgmtsnapResIds.h"
#include "UserIds.h"
#include "UserTableCells.h"

#include <Ksl/UserTables.h>

namespace {

const NodeClass kUserListClass{kUserListNodeType,
                               kIdsUserListName,
                               kIdsUserListDescription,
                               kImageUserListNode,
                               {{MenuPlace::Top, kCmdAbout, u"&About..."}},
                               1070,
                               {},
                               kVerbRefresh,
                               kHelpUsers,
                               {{kIdsColumnFullName, 200},
                                {kIdsColumnName, 150},
                                {kIdsColumnDescription, 350},
                                {kIdsColumnInitials, 100},
                                {kIdsColumnTitle, 150},
                                {kIdsColumnUnit, 150},
                                {kIdsColumnUserStatus, 100}}};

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
