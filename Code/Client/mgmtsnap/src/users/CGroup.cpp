#include "CGroup.h"

#include "CGroupList.h"
#include "CKSTUserManagementNode.h"
#include "MgmtsnapResIds.h"
#include "UserIds.h"

namespace {

// A group's names are its own from the start (the class's "Group" texts would only be replaced at once).
const NodeClass kGroupClass{kGroupNodeType,
                            0,
                            0,
                            kImageGroupNode,
                            {{MenuPlace::Top, kCmdAbout, u"&About..."}},
                            997,
                            {},
                            kVerbRefresh,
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
  if (event == MMCN_DBLCLICK) return S_FALSE;
  if (event == MMCN_SHOW) return arg && context.console ? InsertColumns(context.console) : S_OK;
  return CKSToolsData::Notify(event, arg, param, context, type);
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
