// The dialog that asks for an account as a user name and a domain, with its password (template 951). A user name
// that already names its domain (DOMAIN\user) disables the domain; otherwise OK waits for a domain.
#pragma once

#include <Ccl/CcDialog.h>

#include <Base/CString.h>
#include <Com/OleAuto.h>

class AccountDomainDialog : public CcDialog {
 public:
  static constexpr WORD kTemplate = 951;
  static constexpr int kUserId = 1010, kPasswordId = 1015, kDomainLabelId = 1011, kDomainId = 521;

  AccountDomainDialog(QWidget* parent, const CString& domain, const CString& account);

  // After OK: DOMAIN\user, and the password as typed.
  const CString& account() const { return account_; }
  const CString& password() const { return password_; }

  // The account of a user text and a domain: the user text itself when it holds a backslash, else
  // domain\user.
  static CString AccountOf(const CString& user, const CString& domain);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool UpdateData(bool save) override;

 private:
  void UpdateControls();

  CString domain_;
  CString account_;
  CString password_;
};

// Results: 0 OK, 1 Cancel, or the HRESULT of a dialog that could not be shown. A blank or missing *account starts
// as the calling user's (DOMAIN\user); on OK *account and *password are replaced.
HRESULT KsAskAccountAndDomain(QWidget* parent, const char16_t* defaultDomain, BSTR* account, BSTR* password);
