// KsRegistryKey: an open key below HKEY_LOCAL_MACHINE that closes itself.
#pragma once

#include <Registry/Registry.h>

#include <string>

class KsRegistryKey {
 public:
  KsRegistryKey() = default;
  ~KsRegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  KsRegistryKey(const KsRegistryKey&) = delete;
  KsRegistryKey& operator=(const KsRegistryKey&) = delete;
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }
  bool Open(const std::u16string& path, REGSAM access) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key_) == ERROR_SUCCESS;
  }
  bool Create(const std::u16string& path) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                           nullptr) == ERROR_SUCCESS;
  }
  // A subkey of this key, created when missing, opened with access.
  bool CreateBelow(HKEY parent, const std::u16string& subkey, REGSAM access) {
    return RegCreateKeyExW(parent, subkey.c_str(), 0, nullptr, 0, access, nullptr, &key_, nullptr) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
};

// Writes text as the REG_SZ value (nullptr: the key's default value), its terminating null included.
inline bool KsSetRegistryString(HKEY key, const OLECHAR* value, const std::u16string& text) {
  return RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR))) == ERROR_SUCCESS;
}
