#include "CancellableWizardSheet.h"

CancellableWizardSheet::CancellableWizardSheet(const QString& caption, std::vector<ComPtr<CcPropertyPage>> pages,
                                               QWidget* parent, DWORD flags, std::function<bool()> takeCancel)
    : CcPropertySheet(caption, std::move(pages), parent, 0, flags), takeCancel_(std::move(takeCancel)) {}

void CancellableWizardSheet::OnCancel() {
  if (takeCancel_ && takeCancel_()) return;
  CcPropertySheet::OnCancel();
}
