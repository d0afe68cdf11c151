// The list "Groups" of the user-management node: one item per group of the user database, with its name and
// description. A failure to read the groups is shown in the list's message view until the next refresh.
#pragma once

#include "CUserManagementList.h"

class CGroupList : public CUserManagementList {
 public:
  explicit CGroupList(CKSTUserManagementNode* parent);

 protected:
  void Load(IConsole* console) override;
};
