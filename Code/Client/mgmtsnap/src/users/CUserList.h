// The list "Users" of the user-management node: one item per user of the user database, with the user's names,
// description, initials, title, unit and state.
#pragma once

#include "CUserManagementList.h"

class CUserList : public CUserManagementList {
 public:
  explicit CUserList(CKSTUserManagementNode* parent);

 protected:
  void Load(IConsole* console) override;
};
