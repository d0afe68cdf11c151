// The list "Users" of the user-management node: one item per user of the user database, with the user's names,
// description, initials, title, unit and state. New User makes a user of the user database and opens its sheet.
#pragma once

#include "CUserManagementList.h"

class CUserList : public CUserManagementList {
 public:
  explicit CUserList(CKSTUserManagementNode* parent);

  // The list's commands, also as its items offer them: New User, else the tool commands.
  HRESULT RunCommand(LONG command, const NodeContext& context);

 protected:
  void Load(IConsole* console) override;
  HRESULT OnCommand(LONG command, const NodeContext& context) override;

 private:
  // Asks for the new user's name, makes the user and opens its sheet; the list is then read again.
  HRESULT NewUser(const NodeContext& context);
};
