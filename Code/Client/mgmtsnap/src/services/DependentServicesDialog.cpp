#include "DependentServicesDialog.h"

#include "SnapinStrings.h"

#include <Ccl/DialogApi.h>

namespace {

DependentServicesDialog::Answer& TestAnswer() {
  static DependentServicesDialog::Answer answer;
  return answer;
}

}  // namespace

DependentServicesDialog::DependentServicesDialog(bool restart, QWidget* parent, std::vector<CString> names)
    : CcDialog(LoadSnapinDialog(restart ? kRestartTemplate : kStopTemplate), parent), names_(std::move(names)) {
  SetTemplateId(restart ? kRestartTemplate : kStopTemplate);
}

void DependentServicesDialog::SetAnswer(Answer answer) { TestAnswer() = std::move(answer); }

bool DependentServicesDialog::Ask(bool restart, QWidget* parent, const std::vector<CString>& names) {
  if (TestAnswer()) return TestAnswer()(restart, names);
  DependentServicesDialog dialog(restart, parent, names);
  return dialog.DoModal() == IDOK;
}

BOOL DependentServicesDialog::OnInitDialog() {
  for (const CString& name : names_)
    SendDlgItemMessageW(handle(), kListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.GetString()));
  return TRUE;
}
