// The account a scheduled task runs under: its name and password, the password typed twice.
#pragma once

#include <Base/CString.h>

class QWidget;

class TaskAccountDialog {
 public:
  // Starts from *account; false when cancelled. The password goes only to *password.
  static bool Ask(QWidget* parent, CString* account, CString* password);
};
