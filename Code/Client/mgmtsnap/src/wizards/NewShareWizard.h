// The New Share wizard: one page (the share page of a share not yet made) whose Finish stores the share record of
// the vault file-system service. The share is not published here: the share list's Start Share or the share's
// page does that.
#pragma once

#include <Base/CString.h>

#include <memory>

class CcPropertySheet;
class QWidget;

class NewShareWizard {
 public:
  // The sheet, not yet shown; null when its page cannot be made. *stored is set once Finish stored a record.
  static std::unique_ptr<CcPropertySheet> MakeSheet(QWidget* parent, const CString& computer, bool* stored);
  // Shows the wizard modally: 1 when a share record was stored, 0 when cancelled, -1 when it could not be shown.
  static int Run(QWidget* parent, const CString& computer);
};
