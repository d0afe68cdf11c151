// The maintenance commands that run through the maintenance wizard, one definition each.
#pragma once

#include "MaintenanceWizardDef.h"

class MaintenanceWizardCatalogue {
 public:
  // The definition of command; null when the command has no wizard (its caller runs it directly).
  static const MaintenanceWizardDef* Find(LONG command);
};
