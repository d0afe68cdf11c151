// A page of the New Vault wizard. Pages show only for the engines they concern (the sheet passes over the others),
// show the record (a path left empty shows the template's default) and keep Next or Finish disabled while a
// value is missing or not valid.
#pragma once

#include "NewVaultWizardData.h"
#include "WizardPage.h"

#include <memory>

class NewVaultWizardPage : public WizardPage {
 public:
  NewVaultWizardPage(DialogTemplate dialogTemplate, LONG pageId, LONG engines, std::shared_ptr<NewVaultWizardData> data,
                     bool first, bool last);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  BOOL OnSetActive() override;
  LONG OnWizardNext() override;
  BOOL OnWizardFinish() override;

 private:
  void Fill();
  void FillSummary();
  // Reads the page into the record; false (and, when focus, the focus on the first bad control) when a value is
  // missing or not valid.
  bool Gather(bool focus);
  bool Fail(int id, bool focus);
  void BrowseTemplate();
  void UpdateButtons();
  void ApplyScenario();
  // A path's text as the record keeps it: empty when it is the template's default.
  CString PathOrDefault(int id, const char16_t* setting) const;
  CString ShownPath(const CString& path, const char16_t* setting) const;

  LONG engines_;
  std::shared_ptr<NewVaultWizardData> data_;
  bool first_;
  bool last_;
};
