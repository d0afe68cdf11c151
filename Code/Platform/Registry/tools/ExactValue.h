// Writing a value whose bytes the user gave exactly (reg add, reg import).
#pragma once

#include <Registry/Registry.h>

#include <string>

// RegSetValueExW with data stored as given: the registry, like the platform, terminates a string whose next
// character in memory is a zero, so what follows the data here is a character that is not one.
inline LONG SetExactValue(HKEY key, const char16_t* name, DWORD type, std::string data) {
  const DWORD size = static_cast<DWORD>(data.size());
  data.append(2, '\xFF');
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), size);
}
