// The maintenance wizard's sheet: while an operation runs from Finish, Cancel does not close it but asks the
// running operation to stop (the progress callback asks the administrator first).
#pragma once

#include "MaintenanceWizardData.h"

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>

#include <memory>

class MaintenanceWizardSheet : public CcPropertySheet {
 public:
  MaintenanceWizardSheet(const QString& caption, std::vector<ComPtr<CcPropertyPage>> pages, QWidget* parent,
                         DWORD flags, std::shared_ptr<MaintenanceWizardData> data);

 protected:
  void OnCancel() override;

 private:
  std::shared_ptr<MaintenanceWizardData> data_;
};
