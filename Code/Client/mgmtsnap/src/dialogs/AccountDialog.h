// The dialogs that ask for an account's password twice: the account a scheduled task runs as (template 832, with
// the account) and a password change (template 936, with the old password in the first field). OK checks that
// both entries of the new password match, that an account is given, and asks before a blank password is taken.
#pragma once

#include <Ccl/CcDialog.h>

#include <Base/CString.h>
#include <Com/OleAuto.h>

class AccountDialog : public CcDialog {
 public:
  static constexpr WORD kTaskAccountTemplate = 832, kPasswordChangeTemplate = 936;
  static constexpr int kAccountId = 1014, kOldPasswordId = 933, kPasswordId = 1015, kConfirmId = 1016;

  AccountDialog(WORD templateId, QWidget* parent, const CString& account);

  // After OK: the account (832) or the old password (936), and the new password.
  const CString& first() const { return first_; }
  const CString& password() const { return password_; }

 protected:
  BOOL OnInitDialog() override;
  bool UpdateData(bool save) override;

 private:
  bool asksAccount() const { return kind_ == kTaskAccountTemplate; }
  void Focus(int id);

  WORD kind_;
  CString first_;
  CString password_;
};

// Results: 0 OK, 1 Cancel, or the HRESULT of a dialog that could not be shown.
// The account of a task: a blank or missing *account starts as the calling user's (DOMAIN\user); on OK *account
// and *password are replaced.
HRESULT KsAskTaskAccount(QWidget* parent, BSTR* account, BSTR* password);
// The same on texts, as the scheduled tasks' account prompts take them: true on OK with both replaced, false (both
// left as they were) on Cancel or when the dialog cannot be shown.
bool KsAskTaskAccount(QWidget* parent, CString* account, CString* password);
HRESULT KsAskPasswordChange(QWidget* parent, BSTR* oldPassword, BSTR* newPassword);
// The position after the leading blanks and tabs of text.
const char16_t* KsSkipBlanks(const char16_t* text);
