#include "WizardPage.h"

#include "PageUtilities.h"

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <QWidget>

#include <string>

bool WizardPage::Has(int id) const { return dialog() && dialog()->item(id); }

bool WizardPage::Checked(int id) const { return Has(id) && IsDlgButtonChecked(handle(), id) == BST_CHECKED; }

CString WizardPage::Text(int id) const { return TypedText(id).Trim(); }

CString WizardPage::TypedText(int id) const {
  if (!Has(id)) return CString();
  const int length = GetWindowTextLengthW(GetDlgItem(handle(), id));
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  GetDlgItemTextW(handle(), id, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return CString(text);
}

void WizardPage::SetText(int id, const CString& text) {
  if (Has(id)) SetDlgItemTextW(handle(), id, text.GetString());
}

void WizardPage::Show(int id, bool shown) {
  if (Has(id)) ShowWindow(GetDlgItem(handle(), id), shown ? SW_SHOW : SW_HIDE);
}

void WizardPage::Enable(int id, bool enabled) {
  if (Has(id)) EnableWindow(GetDlgItem(handle(), id), enabled);
}

void WizardPage::UseTitleFont(int id) {
  if (QWidget* title = Has(id) ? dialog()->item(id) : nullptr) title->setFont(KsCreateTitleFont(title));
}
