// The Accounts page of a user: the accounts the user logs on with, in order (the topmost is the primary one). An
// account that belongs to another user is refused when it is added. Check Name asks the vault server whether its
// computer knows the selected account; without a server that answers that question the button is not shown.
#pragma once

#include "OrderedListPage.h"

class CUserPP_Account : public OrderedListPage {
 public:
  static constexpr int kList = 1091, kCheckName = 1086;

  explicit CUserPP_Account(const UserPageContext& context);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  HRESULT ReadStored(VARIANT* value) override;
  HRESULT ClearStored() override;
  HRESULT AddStored(BSTR text, LONG position) override;
  bool MayAdd(const CString& account) override;

 private:
  CString SelectedText() const;
  void UpdateCheckName();
  void CheckName();
};
