#include "AccountDomainDialog.h"

#include "AccountDialog.h"
#include "SnapinStrings.h"

#include <KsTools/KsToolsUtilities.h>

#include <Ccl/DialogApi.h>

#include <Base/Errors.h>

#include <Com/BStr.h>

namespace {

CString ItemText(HWND dialog, int id) {
  char16_t text[1024] = {};
  GetDlgItemTextW(dialog, id, text, 1024);
  return CString(text);
}

bool IsBlank(const CString& text) { return !*KsSkipBlanks(text.GetString()); }

// A backslash after the first non-blank character: the user text names its domain itself.
bool NamesDomain(const CString& user) {
  const char16_t* text = KsSkipBlanks(user.GetString());
  return *text && CString(text + 1).Find(u'\\') >= 0;
}

}  // namespace

AccountDomainDialog::AccountDomainDialog(QWidget* parent, const CString& domain, const CString& account)
    : CcDialog(LoadSnapinDialog(kTemplate), parent), domain_(domain), account_(account) {
  SetTemplateId(kTemplate);
}

CString AccountDomainDialog::AccountOf(const CString& user, const CString& domain) {
  return user.Find(u'\\') >= 0 ? user : domain + u'\\' + user;
}

BOOL AccountDomainDialog::OnInitDialog() {
  quietly([this] {
    SetDlgItemTextW(handle(), kDomainId, domain_.GetString());
    if (!IsBlank(account_)) SetDlgItemTextW(handle(), kUserId, account_.GetString());
  });
  if (QWidget* field = item(IsBlank(account_) ? kUserId : kPasswordId)) field->setFocus();
  UpdateControls();
  return FALSE;
}

BOOL AccountDomainDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (code == EN_CHANGE && (id == kUserId || id == kDomainId)) {
    UpdateControls();
    return TRUE;
  }
  return CcDialog::OnCommand(id, code, control);
}

void AccountDomainDialog::UpdateControls() {
  const CString user = ItemText(handle(), kUserId);
  bool ok = true, domain = true;
  if (IsBlank(user)) {
    ok = false;
  } else if (NamesDomain(user)) {
    domain = false;
  } else {
    ok = !IsBlank(ItemText(handle(), kDomainId));
  }
  EnableWindow(GetDlgItem(handle(), IDOK), ok);
  EnableWindow(GetDlgItem(handle(), kDomainId), domain);
  EnableWindow(GetDlgItem(handle(), kDomainLabelId), domain);
}

bool AccountDomainDialog::UpdateData(bool save) {
  if (!save) return true;
  const CString user = ItemText(handle(), kUserId), domain = ItemText(handle(), kDomainId);
  // OK is disabled then; Enter must not get past it either.
  if (IsBlank(user) || (!NamesDomain(user) && IsBlank(domain))) return false;
  account_ = AccountOf(user, domain);
  password_ = ItemText(handle(), kPasswordId);
  return true;
}

HRESULT KsAskAccountAndDomain(QWidget* parent, const char16_t* defaultDomain, BSTR* account, BSTR* password) {
  if (!account || !password) return E_POINTER;
  CString given = *account ? CString(*account) : CString();
  if (!*KsSkipBlanks(given.GetString())) {
    BStr user;
    if (SUCCEEDED(KsGetUserSamName(&user)) && !user.Empty()) given = CString(user.View());
  }
  AccountDomainDialog dialog(parent, CString(defaultDomain), given);
  if (dialog.dialogTemplate().items.empty()) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  if (dialog.DoModal() != IDOK) return 1;
  SysFreeString(*account);
  *account = SysAllocString(dialog.account().GetString());
  SysFreeString(*password);
  *password = SysAllocString(dialog.password().GetString());
  return 0;
}
