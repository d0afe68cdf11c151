#include "WizardPage.h"

#include "PageUtilities.h"

#include <KsTools/KsToolsRememberedVaults.h>
#include <KsToolsUi/KsToolsBrowse.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>

#include <QWidget>

#include <algorithm>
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

bool WizardPage::ChooseAndRememberVault(const char16_t* title, CString* computer, CString* vault) {
  BStr chosenComputer(computer->GetString());
  BStr chosenVault(vault->GetString());
  if (!KsChooseVault(handle(), title, chosenComputer.InOut(), chosenVault.InOut())) return false;
  *computer = CString(chosenComputer.View());
  *vault = CString(chosenVault.View());
  // This computer is remembered as the empty name: a vault of the same name on another computer is another choice.
  KsRememberVaultChoice(computer->GetString(), vault->GetString(), nullptr, nullptr);
  return true;
}

void WizardPage::ChooseFileInto(int id, const CString& start, bool save, UINT titleId, UINT filterId,
                                UINT extensionId) {
  char16_t path[KS_BROWSE_PATH_CHARS] = {};
  std::char_traits<char16_t>::copy(path, start.GetString(),
                                   std::min<size_t>(start.GetLength(), KS_BROWSE_PATH_CHARS - 1));
  if (KsGetFileName(handle(), save, path, titleId, filterId, extensionId)) SetText(id, CString(path));
}
