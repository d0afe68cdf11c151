// The services the platform itself provides without a process of their own: "LanmanServer" (the share functions
// answer only while it runs). They are present on every state root without a registry key, run unless an
// administrator stopped them, and keep that state in their key (value "Stopped", REG_DWORD 1) so that it outlasts
// the manager. Their configuration is the platform's and cannot be changed or deleted.
#pragma once

#include "ServiceConfig.h"

#include <Services/Services.h>

#include <string>
#include <vector>

class BuiltInService {
 public:
  // The configuration of the built-in service of that name (without case), or null when it is none.
  static const ServiceConfig* Find(const std::u16string& name);
  static std::vector<std::u16string> Names();
  // SERVICE_RUNNING, or SERVICE_STOPPED when an administrator stopped it last.
  static DWORD StoredState(const std::u16string& name);
  // Keeps state (SERVICE_RUNNING or SERVICE_STOPPED) for the next manager.
  static DWORD Store(const std::u16string& name, DWORD state);
  // Its status in state: no process, STOP accepted while it runs.
  static SERVICE_STATUS_PROCESS Status(const ServiceConfig& config, DWORD state);
};
