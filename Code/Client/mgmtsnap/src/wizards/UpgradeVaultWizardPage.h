// A page of the Upgrade Vault wizard: the welcome page, the list of vaults to tick and the summary that upgrades
// them at Finish.
#pragma once

#include "UpgradeVaultWizardData.h"
#include "WizardPage.h"

#include <memory>

class UpgradeVaultWizardPage : public WizardPage {
 public:
  UpgradeVaultWizardPage(DialogTemplate dialogTemplate, LONG pageId, std::shared_ptr<UpgradeVaultWizardData> data,
                         bool first, bool last);

  BOOL OnInitDialog() override;

 protected:
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;

 private:
  void FillSelection();
  void FillSummary();
  // The ticks of the selection list into the record.
  void GatherSelection();
  void UpdateButtons();
  bool Valid() const;

  std::shared_ptr<UpgradeVaultWizardData> data_;
  bool first_;
  bool last_;
  bool filling_ = false;
};
