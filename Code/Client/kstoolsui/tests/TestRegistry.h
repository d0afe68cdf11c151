// What the tests write into the registry of their state root: this computer's name and the computers the remote
// calls know.
#pragma once

#include <Base/Errors.h>
#include <Registry/Registry.h>

#include <string>

namespace kstoolsui_test {

// An empty key root\SOFTWARE\Corvana\Computers\name (HKLM: the remote calls' entry; HKCU: stored credentials).
inline bool AddComputerEntry(HKEY root, const char16_t* name) {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(u"SOFTWARE\\Corvana\\Computers\\") + name;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

inline bool SetMachineText(const char16_t* path, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const bool set = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

// This computer's NetBIOS name, and its DNS name: the name in lower case in the domain "example.test".
inline bool NameThisComputer(const char16_t* name) {
  std::u16string host(name);
  for (char16_t& c : host) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  const char16_t* tcpip = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
  return SetMachineText(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName", name) &&
         SetMachineText(tcpip, u"Hostname", host) && SetMachineText(tcpip, u"Domain", u"example.test");
}

}  // namespace kstoolsui_test
