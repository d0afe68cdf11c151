// What the wizards' pages share: their controls reached by id, where a control the page's dialog lacks is passed
// over (its text reads empty, it is never checked), so that one page class can serve dialogs of different
// controls; and the title of a welcome or completion page in the title font of the snap-in's pages.
#pragma once

#include <Ccl/CcPropertyPage.h>

#include <Base/CString.h>

class WizardPage : public CcPropertyPage {
 public:
  using CcPropertyPage::CcPropertyPage;

 protected:
  bool Has(int id) const;
  bool Checked(int id) const;
  // The control's text without the spaces around it.
  CString Text(int id) const;
  // The control's text as it was typed.
  CString TypedText(int id) const;
  void SetText(int id, const CString& text);
  void Show(int id, bool shown);
  void Enable(int id, bool enabled);
  // The control shows its text in the title font.
  void UseTitleFont(int id);
  // The vault chooser, starting from *computer (empty: this computer) and *vault: on OK they take the choice,
  // which goes first among the remembered vaults, and the result is true; else they stay as they were.
  bool ChooseAndRememberVault(const char16_t* title, CString* computer, CString* vault);
  // The file dialog (its title, filter and default extension by string id; save: the save form), starting from
  // start: on OK the chosen file's path becomes the control's text.
  void ChooseFileInto(int id, const CString& start, bool save, UINT titleId, UINT filterId, UINT extensionId);
};
