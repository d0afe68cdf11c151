#include "MaintenanceWizardSheet.h"

MaintenanceWizardSheet::MaintenanceWizardSheet(const QString& caption, std::vector<ComPtr<CcPropertyPage>> pages,
                                               QWidget* parent, DWORD flags,
                                               std::shared_ptr<MaintenanceWizardData> data)
    : CcPropertySheet(caption, std::move(pages), parent, 0, flags), data_(std::move(data)) {}

void MaintenanceWizardSheet::OnCancel() {
  if (data_->running) {
    data_->cancelRequested = true;
    return;
  }
  CcPropertySheet::OnCancel();
}
