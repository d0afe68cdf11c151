// The maintenance wizard: the sheet of a maintenance command's pages over one shared record. At Finish the
// command runs at once on the vault server, or, when "Later" was chosen, is saved as a scheduled task.
#pragma once

#include "MaintenanceWizardData.h"
#include "ToolCommand.h"

#include <functional>
#include <memory>

class CcPropertySheet;
class QWidget;

class MaintenanceWizard {
 public:
  // The record of a run of command's wizard (the command's prepared arguments copied), or null when the command
  // has no wizard.
  static std::shared_ptr<MaintenanceWizardData> MakeData(const ToolCommand& command);
  // The sheet over the record's pages, not yet shown; null when a page cannot be made.
  static std::unique_ptr<CcPropertySheet> MakeSheet(QWidget* parent, const std::shared_ptr<MaintenanceWizardData>& data);
  // Shows the wizard of command modally: S_OK when it ended with Finish, S_FALSE when it was cancelled or cannot
  // be shown, E_FAIL when the command has no wizard (nothing is shown; the caller runs the command itself).
  // changed: told after a successful Finish.
  static HRESULT Run(QWidget* parent, const ToolCommand& command, std::function<void()> changed = {});
};
