// The New Drive wizard: maps a vault context to a drive letter of the vault file-system service and may share the
// drive. It only writes the service's configuration on the computer (the drive connection and the share record);
// the service takes them up when it starts again.
#pragma once

#include "NewDriveWizardData.h"

#include <memory>

class CcPropertySheet;
class QWidget;

class NewDriveWizard {
 public:
  // The record for computer (empty: this computer), with context (may be empty) as the vault context.
  static std::shared_ptr<NewDriveWizardData> MakeData(const CString& computer, const CString& context);
  // The sheet over the wizard's pages, not yet shown; null when a page cannot be made.
  static std::unique_ptr<CcPropertySheet> MakeSheet(QWidget* parent, const std::shared_ptr<NewDriveWizardData>& data);
  // Shows the wizard modally: the result of the last attempt to store the drive, S_FALSE when Finish was never
  // pressed, E_FAIL when the wizard could not be shown.
  static HRESULT Run(QWidget* parent, const CString& computer, const CString& context);

  // The drive as the share record names it: "X:\" (the root of the drive, as every share path is written).
  static CString SharePath(char16_t letter);
  // The context as the administrator reads it: its description on the computer, else the text itself.
  static CString ContextText(const NewDriveWizardData& data);
  // Stores the drive connection and, when chosen, the share record; failures are shown over parent. True when the
  // wizard may close.
  static bool Create(QWidget* parent, NewDriveWizardData* data);
};
