#include "CGroupList.h"

#include "CDlgNewGroup.h"
#include "CGroup.h"
#include "ConsoleMainWindow.h"
#include "CKSTUserManagementNode.h"
#include "CKSToolsRootNode.h"
#include "MgmtsnapResIds.h"
#include "UserIds.h"
#include "UserTableCells.h"

#include <Ksl/UserTables.h>
#include <KsTools/KsToolsMessages.h>
#include <userdb/UserDatabaseProvider.h>

#include <Base/LocalMemory.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

namespace {

const NodeClass kGroupListClass{kGroupListNodeType,
                                kIdsGroupListName,
                                kIdsGroupListDescription,
                                kImageGroupListNode,
                                {{MenuPlace::Top, kCmdAbout, u"&About..."},
                                 {MenuPlace::New, kCmdNewGroup, u"&Group..."}},
                                1069,
                                {kCmdNewGroup},
                                kVerbRefresh,
                                kHelpGroups,
                                {{kIdsColumnName, 150}, {kIdsColumnDescription, 350}}};

}  // namespace

CGroupList::CGroupList(CKSTUserManagementNode* parent) : CUserManagementList(kGroupListClass, parent) {}

void CGroupList::Load(IConsole* console) {
  setLoaded(true);
  DeleteChildren(console);
  setErrorText(CString());
  ComPtr<IICUserDB> database = parent()->GetUserDatabase(false);
  CcVariant groups;
  const HRESULT hr = database ? KSL::GetGroups(database.Get(), &groups, 0) : E_NOINTERFACE;
  if (FAILED(hr)) {
    ComPtr<IErrorInfo> error;
    GetErrorInfo(0, &error);
    LPWSTR text = KsToolsFormatMessage(KSTOOLS_E_CANNOTREADGROUPS, hr, error.Get(), nullptr,
                                       parent()->root()->computerArgument(), nullptr, nullptr, nullptr, nullptr,
                                       nullptr, 0, nullptr);
    setErrorText(text ? CString(text) : CString());
    LocalFree(text);
    return;
  }
  // The group table's column 2 is the group's security identifier here, not a name to show: a group is shown
  // under its name.
  const LONG rows = groups.GetRowCount();
  for (LONG row = 0; row < rows; ++row) {
    const CString name = KsTableText(groups, row, 1);
    AppendChild(std::make_unique<CGroup>(this, name, name, KsTableText(groups, row, 3)));
  }
}

void CGroupList::MarkUsersStale() {
  for (const auto& child : parent()->children())
    if (auto* list = dynamic_cast<CUserManagementList*>(child.get()); list && list != this) list->MarkStale();
}

HRESULT CGroupList::OnCommand(LONG command, const NodeContext& context) { return RunCommand(command, context); }

HRESULT CGroupList::RunCommand(LONG command, const NodeContext& context) {
  if (command != kCmdNewGroup) return RunToolCommand(command, context);
  ComPtr<IICUserDB> database = parent()->GetUserDatabase(false);
  if (!database) return E_FAIL;
  CDlgNewGroup dialog(ConsoleMainWindow(context.console), database.Get(), CString(), &parent()->GetUserTable(0));
  const INT_PTR result = dialog.Run();
  parent()->Disconnect();
  if (result == IDOK) {
    MarkUsersStale();
    // Reading the list again may delete the item the command came from: nothing of it is used after.
    Reload(context.console);
  }
  return S_OK;
}
