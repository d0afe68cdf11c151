// The offline-mode status of a vault: the three conditions a vault must meet (published with the web client, a
// web server address that is not the local host's, Local Workspace used), each with an icon that says whether it
// is met, not met or could not be checked, and the summary the vault page shows.
#pragma once

#include "VaultPage.h"

#include <Ccl/CcDialog.h>

class OfflineStatusDialog : public CcDialog {
 public:
  static constexpr WORD kTemplateId = 979;

  OfflineStatusDialog(const DialogTemplate& dialogTemplate, VaultPage::Readiness readiness,
                      std::u16string publication, std::u16string summary, QWidget* parent);
  // The dialog over parent; null when the snap-in lacks its template.
  static OfflineStatusDialog* Create(VaultPage::Readiness readiness, std::u16string publication,
                                     std::u16string summary, QWidget* parent);

 protected:
  BOOL OnInitDialog() override;

 private:
  void ShowCheck(int iconId, HRESULT check);
  void ShowText(int textId, HRESULT check, const std::u16string& met);

  VaultPage::Readiness readiness_;
  std::u16string publication_;
  std::u16string summary_;
};
