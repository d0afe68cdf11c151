#include "AccountDialog.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"

#include <KsTools/KsToolsUtilities.h>

#include <Ccl/DialogApi.h>

#include <Base/Errors.h>

#include <Com/BStr.h>

namespace {

constexpr UINT kIdsPasswordsDiffer = 670;
constexpr UINT kIdsAccountMissing = 671;
constexpr UINT kIdsBlankPasswordCaption = 672;
constexpr UINT kIdsBlankPasswordQuestion = 673;

CString ItemText(HWND dialog, int id) {
  char16_t text[1024] = {};
  GetDlgItemTextW(dialog, id, text, 1024);
  return CString(text);
}

bool IsBlank(const char16_t* text) { return !text || !*KsSkipBlanks(text); }

void Replace(BSTR* target, const CString& text) {
  SysFreeString(*target);
  *target = SysAllocString(text.GetString());
}

HRESULT RunDialog(AccountDialog& dialog) {
  if (dialog.dialogTemplate().items.empty()) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  return dialog.DoModal() == IDOK ? 0 : 1;
}

}  // namespace

const char16_t* KsSkipBlanks(const char16_t* text) {
  while (text && (*text == u' ' || *text == u'\t')) ++text;
  return text;
}

AccountDialog::AccountDialog(WORD templateId, QWidget* parent, const CString& account)
    : CcDialog(LoadSnapinDialog(templateId), parent), kind_(templateId), first_(account) {
  SetTemplateId(templateId);
}

void AccountDialog::Focus(int id) {
  if (QWidget* field = item(id)) field->setFocus();
}

BOOL AccountDialog::OnInitDialog() {
  if (asksAccount() && !IsBlank(first_.GetString())) {
    SetDlgItemTextW(handle(), kAccountId, first_.GetString());
    Focus(kPasswordId);
  } else {
    Focus(asksAccount() ? kAccountId : kOldPasswordId);
  }
  return FALSE;
}

bool AccountDialog::UpdateData(bool save) {
  if (!save) return true;
  const CString first = ItemText(handle(), asksAccount() ? kAccountId : kOldPasswordId);
  const CString password = ItemText(handle(), kPasswordId), confirm = ItemText(handle(), kConfirmId);
  if (password.IsEmpty() != confirm.IsEmpty() || password != confirm) {
    SnapinMessageBox::Show(this, LoadSnapinString(kIdsPasswordsDiffer), kMbOk | kMbIconWarning);
    Focus(kPasswordId);
    return false;
  }
  if (asksAccount() && IsBlank(first.GetString())) {
    SnapinMessageBox::Show(this, LoadSnapinString(kIdsAccountMissing), kMbOk | kMbIconWarning);
    Focus(kAccountId);
    return false;
  }
  if (password.IsEmpty() &&
      SnapinMessageBox::Show(this, LoadSnapinString(kIdsBlankPasswordQuestion),
                             kMbYesNo | kMbIconQuestion | kMbDefButton2,
                             LoadSnapinString(kIdsBlankPasswordCaption)) != kIdYes) {
    Focus(kPasswordId);
    return false;
  }
  first_ = first;
  password_ = password;
  return true;
}

HRESULT KsAskTaskAccount(QWidget* parent, BSTR* account, BSTR* password) {
  if (!account || !password) return E_POINTER;
  CString given = *account ? CString(*account) : CString();
  if (IsBlank(given.GetString())) {
    BStr user;
    if (SUCCEEDED(KsGetUserSamName(&user)) && !user.Empty()) given = CString(user.View());
  }
  AccountDialog dialog(AccountDialog::kTaskAccountTemplate, parent, given);
  const HRESULT result = RunDialog(dialog);
  if (result != 0) return result;
  Replace(account, dialog.first());
  Replace(password, dialog.password());
  return 0;
}

bool KsAskTaskAccount(QWidget* parent, CString* account, CString* password) {
  BStr name(account->GetString()), secret;
  if (KsAskTaskAccount(parent, name.InOut(), &secret) != 0) return false;
  *account = CString(name.View());
  *password = CString(secret.View());
  return true;
}

HRESULT KsAskPasswordChange(QWidget* parent, BSTR* oldPassword, BSTR* newPassword) {
  if (!oldPassword || !newPassword) return E_POINTER;
  AccountDialog dialog(AccountDialog::kPasswordChangeTemplate, parent, CString());
  const HRESULT result = RunDialog(dialog);
  if (result != 0) return result;
  Replace(oldPassword, dialog.first());
  Replace(newPassword, dialog.password());
  return 0;
}
