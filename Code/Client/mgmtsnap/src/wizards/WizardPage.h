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
};
