// The question before a service is stopped whose dependent services run: the dependents by display name, and Yes
// (stop them too) or No. The restart's form says that they will be started again afterwards.
#pragma once

#include <Ccl/CcDialog.h>

#include <Base/CString.h>

#include <functional>
#include <vector>

class DependentServicesDialog : public CcDialog {
 public:
  static constexpr WORD kStopTemplate = 835, kRestartTemplate = 838;
  static constexpr int kListId = 817;

  DependentServicesDialog(bool restart, QWidget* parent, std::vector<CString> names);

  // Asks over parent; true for Yes.
  static bool Ask(bool restart, QWidget* parent, const std::vector<CString>& names);

  // Tests: answer every question with answer(restart, names) instead of showing it; an empty function shows the
  // dialog again.
  using Answer = std::function<bool(bool restart, const std::vector<CString>& names)>;
  static void SetAnswer(Answer answer);

 protected:
  BOOL OnInitDialog() override;

 private:
  std::vector<CString> names_;
};
