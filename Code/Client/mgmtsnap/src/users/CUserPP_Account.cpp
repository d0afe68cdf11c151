#include "CUserPP_Account.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "UserObjects.h"

#include <Ccl/CcDialog.h>

#include <Com/BStr.h>

namespace {

constexpr UINT kIdsNewAccountCaption = 1076;
constexpr UINT kIdsNewAccountPrompt = 1077;
constexpr UINT kIdsRemoveAccount = 1078;
constexpr UINT kIdsAccountTaken = 1087;  // "Account '%ls' already belongs to user '%ls'"

}  // namespace

CUserPP_Account::CUserPP_Account(const UserPageContext& context)
    : OrderedListPage(981, kList, {kIdsNewAccountCaption, kIdsNewAccountPrompt, kIdsRemoveAccount}, context) {}

// The sheet holds no server connection to ask whether an account name is valid: the check is not offered.
BOOL CUserPP_Account::OnInitDialog() {
  if (QWidget* button = dialog()->item(kCheckName)) button->hide();
  return OrderedListPage::OnInitDialog();
}

HRESULT CUserPP_Account::ReadStored(VARIANT* value) { return user()->get_Accounts(value); }
HRESULT CUserPP_Account::ClearStored() { return user()->ClearAccounts(); }
HRESULT CUserPP_Account::AddStored(BSTR text, LONG position) { return user()->AddAccount(text, position); }

bool CUserPP_Account::MayAdd(const CString& account) {
  ComPtr<IICUserDB7> owners = KsUserDatabase7(database());
  BStr owner;
  if (!owners || FAILED(owners->GetAccountOwner(BStr(account.GetString()).Get(), &owner)) || !owner.Get() ||
      !*owner.Get() || sheetUserName().CompareNoCase(owner.Get()) == 0)
    return true;
  CString message;
  message.Format(LoadSnapinString(kIdsAccountTaken), account.GetString(), owner.Get());
  SnapinMessageBox::Show(dialog(), message, kMbOk | kMbIconWarning);
  return false;
}
