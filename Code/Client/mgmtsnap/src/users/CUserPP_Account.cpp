#include "CUserPP_Account.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "UserDatabaseGuard.h"
#include "UserObjects.h"
#include "WaitCursor.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogMessages.h>
#include <objsrv/KsomServer.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>

#include <QListWidget>

namespace {

constexpr UINT kIdsNewAccountCaption = 1076;
constexpr UINT kIdsNewAccountPrompt = 1077;
constexpr UINT kIdsRemoveAccount = 1078;
constexpr UINT kIdsAccountTaken = 1087;  // "Account '%ls' already belongs to user '%ls'"
constexpr UINT kIdsAccountValid = 24600;
constexpr UINT kIdsAccountNotValid = 24601;

// The server's account check: its in-process face where the server object lives in this process, else its
// automation face (a server in another process, on this computer or another). Null when it answers neither.
class AccountNameCheck {
 public:
  explicit AccountNameCheck(IUnknown* server) {
    if (!server) return;
    if (SUCCEEDED(server->QueryInterface(IID_IKSServer11, reinterpret_cast<void**>(&inProcess_)))) return;
    server->QueryInterface(IID_DKSServer11, reinterpret_cast<void**>(&remote_));
  }
  explicit operator bool() const { return inProcess_ || remote_; }
  HRESULT Check(BSTR account, VARIANT_BOOL* valid) const {
    if (inProcess_) return inProcess_->CheckAccountName(account, valid);
    return remote_ ? remote_->CheckAccountName(account, valid) : E_NOINTERFACE;
  }

 private:
  ComPtr<IKSServer11> inProcess_;
  ComPtr<DKSServer11> remote_;
};

}  // namespace

CUserPP_Account::CUserPP_Account(const UserPageContext& context)
    : OrderedListPage(981, kList, {kIdsNewAccountCaption, kIdsNewAccountPrompt, kIdsRemoveAccount}, context) {}

BOOL CUserPP_Account::OnInitDialog() {
  if (QWidget* button = dialog()->item(kCheckName)) {
    if (!AccountNameCheck(server())) button->hide();
  }
  if (QListWidget* entries = list())
    QObject::connect(entries, &QListWidget::currentRowChanged, dialog(), [this] { UpdateCheckName(); });
  const BOOL result = OrderedListPage::OnInitDialog();
  UpdateCheckName();
  return result;
}

CString CUserPP_Account::SelectedText() const {
  QListWidget* entries = list();
  QListWidgetItem* item = entries ? entries->currentItem() : nullptr;
  return item ? CString(reinterpret_cast<const char16_t*>(item->text().utf16())) : CString();
}

void CUserPP_Account::UpdateCheckName() {
  if (QWidget* button = dialog()->item(kCheckName)) button->setEnabled(!SelectedText().IsEmpty());
}

BOOL CUserPP_Account::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kCheckName && code == BN_CLICKED) {
    CheckName();
    return TRUE;
  }
  const BOOL handled = OrderedListPage::OnCommand(id, code, control);
  UpdateCheckName();
  return handled;
}

// An account the server's computer does not know (E_INVALIDARG) is reported as not valid; any other failure (the
// server unreachable, the lookup broken) shows its own error, since it says nothing about the account.
void CUserPP_Account::CheckName() {
  const CString account = SelectedText();
  const AccountNameCheck check(server());
  if (account.IsEmpty() || !check) return;
  VARIANT_BOOL valid = VARIANT_FALSE;
  HRESULT hr;
  {
    WaitCursor wait;
    // A failure that leaves no error information of its own (a lost connection) must not be explained by what an
    // earlier call left on this thread.
    SetErrorInfo(0, nullptr);
    hr = check.Check(BStr(account.GetString()).Get(), &valid);
  }
  if (FAILED(hr) && hr != E_INVALIDARG) {
    UserDatabaseGuard(dialog()).Check(hr);
    return;
  }
  CString message;
  message.Format(LoadSnapinString(SUCCEEDED(hr) && valid ? kIdsAccountValid : kIdsAccountNotValid),
                 account.GetString());
  SnapinMessageBox::Show(dialog(), message, kMbOk | kMbIconInformation);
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
