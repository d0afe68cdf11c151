// The General page of a user: the user's name and full name (the full name is the account's, shown only), whether
// the account may log on, and the locked switch, which is the one value the page writes.
#pragma once

#include "CUserPP_Base.h"

class CUserPP_General : public CUserPP_Base {
 public:
  CUserPP_General(const UserPageContext& context);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  int SaveChanges(bool save) override;

 protected:
  // The user's name again each time the page comes to the front, so that a rename on the To-Do List page shows.
  BOOL OnSetActive() override;

 private:
  bool locked_ = false;  // as stored
};
