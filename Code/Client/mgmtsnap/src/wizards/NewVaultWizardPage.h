// A page of the New Vault wizard. Pages show only for the engines they concern (the sheet passes over the others),
// show the record (a path left empty shows the template's default) and keep Next or Finish disabled while a
// value is missing or not valid.
#pragma once

#include "NewVaultWizardData.h"
#include "WizardPage.h"

#include <memory>

struct IKSExtendedProgress;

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
  // The folder pickers beside the paths, the computer picker of the database server and the source vault's chooser.
  void BrowseFolder(int button);
  void BrowseComputer();
  void ChooseSource();
  // Enables the folder pickers as the record allows: only on this computer (a picker shows this computer's
  // folders), the index's and the log's as the disk scenario lets them be typed.
  void EnablePickers();
  // An import's choices (its source, with the source's chooser, and how its streams are taken) for an import, a new
  // empty vault's (its history and work areas) otherwise.
  void EnableImportChoices(bool import);
  // Finish: the creation with the progress bar shown in place of the closing text; Cancel meanwhile asks to stop.
  HRESULT CreateWithProgress();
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
