// The "Select Computer" page: which computer the root node manages, this one or another by name. Shown in the
// add-snap-in wizard, in the root's sheet and in the one-page Connect to Another Computer wizard. It never refuses
// an apply; a name that denotes the computer already managed changes nothing.
#pragma once

#include "KsPropertyPage.h"

#include <string>

class CKSToolsRootNode;

class SelectComputerPage : public KsPropertyPage {
 public:
  static constexpr WORD kSheetTemplateId = 817;
  static constexpr WORD kAddSnapinTemplateId = 826;

  SelectComputerPage(DialogTemplate dialogTemplate, WORD id, CKSToolsRootNode* root, LONG_PTR handle, bool wizard,
                     bool ownsHandle);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  // The computer the page would set: empty for this computer, else the name in upper case.
  std::u16string ChosenComputer() const;

 protected:
  bool ApplyChanges() override;
  BOOL OnSetActive() override;
  LONG OnWizardNext() override;
  BOOL OnWizardFinish() override;

 private:
  void EnableName();
  void Retarget();

  CKSToolsRootNode* root_;
  bool wizard_;
};
