// The Member Of page of a user: the groups the user belongs to. Membership is that of the user's account on the
// server's computer, which the user database shows but does not change, so the page only lists them.
#pragma once

#include "CUserPP_Base.h"

class CUserPP_MemberOf : public CUserPP_Base {
 public:
  CUserPP_MemberOf(ComPtr<IICUser4> user, CString* sheetUserName);

  BOOL OnInitDialog() override;
};
