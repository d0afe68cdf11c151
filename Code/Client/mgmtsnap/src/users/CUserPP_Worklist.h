// The To-Do List page of a user: the name of the user's To-Do list, which is the user's name in the vault; changing
// it renames the user. Characters a name may not hold are taken out as they are typed; a name the administrator
// did not touch is never rewritten, whatever it holds.
#pragma once

#include "CUserPP_Base.h"

class CUserPP_Worklist : public CUserPP_Base {
 public:
  CUserPP_Worklist(const UserPageContext& context);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  int SaveChanges(bool save) override;

  // What a typed name keeps: letters of any language, digits, blank, "$", "-", "." and the at sign, from the first
  // letter on, as new users' names are made.
  static CString FilterName(const CString& text);

 private:
  // The edit's name, cleaned when the administrator typed something a name may not hold.
  CString EditedName();
  void RestoreName();

  CString stored_;
  bool filtering_ = false;
};
