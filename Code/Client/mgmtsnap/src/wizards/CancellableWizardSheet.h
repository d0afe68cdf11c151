// A wizard's sheet whose Cancel, while an operation runs from Finish, does not close it but asks the running
// operation to stop (the operation's progress callback asks the administrator first: CancelRequest).
#pragma once

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>

#include <functional>

class CancellableWizardSheet : public CcPropertySheet {
 public:
  // takeCancel: true when an operation runs and the Cancel was recorded as its stop request; false lets the sheet
  // close as usual.
  CancellableWizardSheet(const QString& caption, std::vector<ComPtr<CcPropertyPage>> pages, QWidget* parent,
                         DWORD flags, std::function<bool()> takeCancel);

 protected:
  void OnCancel() override;

 private:
  std::function<bool()> takeCancel_;
};
