// The Email page of a user: the user's e-mail addresses, in order (the topmost is the primary one).
#pragma once

#include "OrderedListPage.h"

class CUserPP_EMail : public OrderedListPage {
 public:
  static constexpr int kList = 1097;

  explicit CUserPP_EMail(const UserPageContext& context);

 protected:
  HRESULT ReadStored(VARIANT* value) override;
  HRESULT ClearStored() override;
  HRESULT AddStored(BSTR text, LONG position) override;
};
