#include "CGroup.h"

#include "CGroupList.h"
#include "CKSTUserManagementNode.h"
#include "MgmtsnapResIds.h"
#include "UserIds.h"
#include "CDlgNewGroup.h"
#include "ConsoleMainWindow.h"
#include "NodeConsoleItems.h"
#include "SnapinMessageBox.h"
#include "ToolMessages.h"
#include "UserDatabaseGuard.h"
#include "UserObjects.h"

#include "CKSToolsRootNode.h"

#include <Ccl/ComputerName.h>
#include <Console/PropertyChange.h>
#include <KsTools/KsToolsMessages.h>

#include <Com/OleAuto.h>

namespace {

constexpr UINT kIdsDeleteGroupQuestion = 834;

// A group's names are its own from the start (the class's "Group" texts would only be replaced at once).
const NodeClass kGroupClass{kGroupNodeType,
                            0,
                            0,
                            kImageGroupNode,
                            {{MenuPlace::Top, kCmdAbout, u"&About..."},
                             {MenuPlace::New, kCmdNewGroup, u"&Group..."}},
                            997,
                            {kCmdNewGroup},
                            kVerbProperties | kVerbDelete | kVerbRefresh,
                            kHelpGroups,
                            {{kIdsColumnName, 200}, {kIdsColumnDescription, 350}}};

}  // namespace

CGroup::CGroup(CGroupList* parent, const CString& name, const CString& displayName, const CString& description)
    : CKSToolsData(kGroupClass), parent_(parent), name_(name) {
  setNames(displayName.IsEmpty() ? name : displayName, description);
}

CString CGroup::ColumnText(int column) const {
  if (column == 0) return name_;
  if (column == 1) return description();
  return CString();
}

HRESULT CGroup::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                       DATA_OBJECT_TYPES type) {
  // The double click opens the group's dialog: the properties become the console's default verb, which it runs.
  if (event == MMCN_DBLCLICK) return MakePropertiesTheDefault(context.console);
  if (event == MMCN_SHOW) return arg && context.console ? InsertColumns(context.console) : S_OK;
  if (event == MMCN_DELETE) return OnDelete(context);
  return CKSToolsData::Notify(event, arg, param, context, type);
}

// Asks first; a refusal of the database is shown twice over (its own message, then which group on which
// computer) and the item stays. After the deletion the list is read again, which deletes this item: nothing is
// used after.
HRESULT CGroup::OnDelete(const NodeContext& context) {
  CKSTUserManagementNode* node = parent_->parent();
  if (SnapinMessageBox::ShowInConsole(context.console, kIdsDeleteGroupQuestion, kMbYesNo | kMbIconQuestion,
                                      CString(), node->root()->computerArgument(),
                                      displayName().GetString()) != kIdYes)
    return E_FAIL;
  QWidget* window = ConsoleMainWindow(context.console);
  ComPtr<IICUserDB7> deleter = KsUserDatabase7(node->GetUserDatabase(false).Get());
  VARIANT key = KsNameVariant(name_);
  const HRESULT hr = UserDatabaseGuard(window).Check(deleter ? deleter->DeleteGroup(key) : E_NOINTERFACE);
  VariantClear(&key);
  node->Disconnect();
  if (FAILED(hr)) {
    ToolCommand arguments;
    const CString& computer = node->root()->computer();
    arguments.computer = computer.IsEmpty() ? CcGetComputerName(0) : computer;
    arguments.detail1 = name_;
    ToolMessages::Show(window, KSTOOLS_E_CANNOTDELETEGROUP, hr, nullptr, arguments, 0);
    return hr;
  }
  parent_->MarkUsersStale();
  KsReloadParentList(parent_, context.console);
  return S_OK;
}

HRESULT CGroup::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

// The group's dialog is the snap-in's own and runs here, modal; the console opens no sheet (S_FALSE). After OK
// the item shows the group as the database has it then.
HRESULT CGroup::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR handle, const NodeContext& context,
                                    DATA_OBJECT_TYPES) {
  if (handle) MMCFreeNotifyHandle(handle);
  CKSTUserManagementNode* node = parent_->parent();
  ComPtr<IICUserDB> database = node->GetUserDatabase(false);
  if (database) {
    CDlgNewGroup dialog(ConsoleMainWindow(context.console), database.Get(), name_, &node->GetUserTable(0));
    if (dialog.Run() == IDOK) {
      name_ = dialog.name();
      ComPtr<IICGroup3> group;
      KsListRecord record;
      if (SUCCEEDED(KsGetGroup(database.Get(), name_, &group)) && SUCCEEDED(KsReadGroupRecord(group.Get(), &record)))
        setNames(record.text, dialog.description());
      parent_->MarkUsersStale();
      KsUpdateNodeItems(this, context.console);
    }
  }
  node->Disconnect();
  return S_FALSE;
}

// Reading the list again deletes this item (and showing the node anew its list): nothing is used after.
HRESULT CGroup::OnRefresh(const NodeContext& context) {
  parent_->parent()->Disconnect();
  KsReloadParentList(parent_, context.console);
  return S_OK;
}

HRESULT CGroup::OnCommand(LONG command, const NodeContext& context) {
  return parent_->RunToolCommand(command, context);
}
