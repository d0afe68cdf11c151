// The platform's own module names ("kernel32.dll", "ntdll.dll", the message-only modules) and the functions
// each exports to GetProcAddress.
#pragma once

#include "ModuleRecord.h"

#include <memory>
#include <string>
#include <vector>

class PlatformModules {
 public:
  // File (in a platform module folder) holding the system message table that every platform module
  // serves as its resources.
  static constexpr const char* kSystemMessageFile = "cvsysmsg.so";
  // One record per platform module, with its built-in exports; made once, never freed.
  static std::vector<std::unique_ptr<ModuleRecord>> Create();
  // The lower-case platform name for name ("NTDLL.DLL", "ntdll" -> "ntdll.dll"); empty when name is no
  // platform module.
  static std::u16string Canonical(const std::u16string& name);
};
