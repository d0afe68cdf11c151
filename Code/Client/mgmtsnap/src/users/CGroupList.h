// The list "Groups" of the user-management node: one item per group of the user database, with its name and
// description. A failure to read the groups is shown in the list's message view until the next refresh. New Group
// opens the group dialog; after it the groups (and the users, whose memberships may have changed) are read again.
#pragma once

#include "CUserManagementList.h"

class CGroupList : public CUserManagementList {
 public:
  explicit CGroupList(CKSTUserManagementNode* parent);

  // The list's commands, also as its items offer them: New Group, else the tool commands.
  HRESULT RunCommand(LONG command, const NodeContext& context);
  // The user list is read again at its next show.
  void MarkUsersStale();

 protected:
  void Load(IConsole* console) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;
};
