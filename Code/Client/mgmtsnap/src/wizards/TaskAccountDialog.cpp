#include "TaskAccountDialog.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

namespace {

enum : int {
  kDialogId = 23100,
  kAccount = 23101,
  kPassword = 23102,
  kConfirm = 23103,
  kIdsPasswordsDiffer = 23104,
};

CString ItemText(HWND dialog, int id) {
  const int length = GetWindowTextLengthW(GetDlgItem(dialog, id));
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  GetDlgItemTextW(dialog, id, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return CString(text);
}

class AccountDialog : public CcDialog {
 public:
  AccountDialog(QWidget* parent, const CString& account)
      : CcDialog(DialogTemplate::Load(SnapinModule(), kDialogId).value_or(DialogTemplate{}), parent),
        account_(account) {}
  CString account_;
  CString password_;

 protected:
  BOOL OnInitDialog() override {
    CcDialog::OnInitDialog();
    SetDlgItemTextW(handle(), kAccount, account_.GetString());
    return TRUE;
  }
  void OnOK() override {
    const CString password = ItemText(handle(), kPassword);
    if (password != ItemText(handle(), kConfirm)) {
      SnapinMessageBox::Show(this, LoadSnapinString(kIdsPasswordsDiffer), kMbIconError);
      return;
    }
    account_ = ItemText(handle(), kAccount);
    password_ = password;
    EndDialog(IDOK);
  }
};

}  // namespace

bool TaskAccountDialog::Ask(QWidget* parent, CString* account, CString* password) {
  AccountDialog dialog(parent, *account);
  if (dialog.DoModal() != IDOK) return false;
  *account = dialog.account_;
  *password = dialog.password_;
  return true;
}
