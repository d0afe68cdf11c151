// The values of one run of the maintenance wizard, shared by all its pages: the command with its arguments as the
// pages change them, the choices that are not arguments (day count, now or later) and the held scheduled task.
#pragma once

#include "MaintenanceTask.h"
#include "MaintenanceWizardDef.h"
#include "ToolCommand.h"

#include <Base/CString.h>

#include <functional>

class QWidget;

struct MaintenanceWizardData {
  const MaintenanceWizardDef* definition = nullptr;
  ToolCommand command;  // computer, vault, details 1-4, the moment (UTC; 0: none) and the option word
  bool archiveDateKnown = false;  // the moment is the folder's last archiving, read from the server
  bool dayCountEnabled = false;
  LONG dayCount = 28;
  CString captionTemplate;
  CString describedPath;  // the DataStore.ini the backup description was made from
  CString backupDescription;
  DWORD required = 0;  // from the definition; the job name bit follows "Later"
  bool later = false;
  MaintenanceTask task;
  bool updating = false;  // set while the pages' controls are filled: their notifications gather nothing
  bool running = false;  // an operation runs from Finish
  bool cancelRequested = false;
  // Asks for the account a scheduled task runs under (the account dialog; tests answer it).
  MaintenanceTask::AccountPrompt askAccount;
  // After a successful Finish: tells whoever started the wizard (the node's change notification).
  std::function<void()> changed;
  bool finished = false;
};
