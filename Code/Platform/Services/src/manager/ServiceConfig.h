// A service's configuration as its registry key keeps it (HKLM\SYSTEM\CurrentControlSet\Services\<name>), read
// afresh on every use so that a change made with the registry tools counts at the next start.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

struct ServiceConfig {
  std::u16string name;  // as the key spells it
  DWORD type = 0x10;
  DWORD start = 3;
  DWORD errorControl = 1;
  std::u16string imagePath;
  std::u16string displayName;
  std::u16string description;
  std::vector<std::u16string> dependOn;
  std::u16string objectName;

  // A built-in service's own configuration (BuiltInService.h). Else ERROR_SERVICE_DOES_NOT_EXIST when there is no
  // key, or a key without "ImagePath" (the keys of drivers, the event log and network settings live beside
  // services and are none).
  static DWORD Read(const std::u16string& name, ServiceConfig* config);
  static bool Exists(const std::u16string& name);
  // Writes every field; the key is created when missing.
  DWORD Write() const;
  static DWORD Remove(const std::u16string& name);
  // The names of every service, in key order, then the built-in services that have no key.
  static std::vector<std::u16string> List();
  // How long a service has to stop before its process is killed (Control "WaitToKillServiceTimeout").
  static DWORD KillTimeoutMs();
};
