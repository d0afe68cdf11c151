#include "KsProductKey.h"

#include <Base/Errors.h>
#include <Registry/Registry.h>

#include <vector>

namespace {

std::u16string ProductRoot() {
  std::u16string root = u"Software\\Pellam\\Kestrane Crewline\\CurrentVersion";
  HKEY pellam = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pellam", 0, KEY_READ, &pellam) != ERROR_SUCCESS) return root;
  HRESULT hr = S_OK;
  if (auto active = KsReadString(pellam, u"Active Product", &hr); active && !active->empty())
    root = u"Software\\Pellam\\" + *active + u"\\CurrentVersion";
  RegCloseKey(pellam);
  return root;
}

}  // namespace

HRESULT KsOpenProductSubkey(const char16_t* subkey, HKEY* key) {
  *key = nullptr;
  const std::u16string path = ProductRoot() + subkey;
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

DWORD KsReadDword(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    return fallback;
  return size == sizeof(value) ? value : fallback;
}

std::optional<std::u16string> KsReadString(HKEY key, const char16_t* name, HRESULT* hr) {
  *hr = S_OK;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) {
    *hr = HRESULT_FROM_WIN32(status);
    return std::nullopt;
  }
  std::vector<BYTE> data(size + sizeof(char16_t));
  status = RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size);
  if (status != ERROR_SUCCESS) {
    *hr = HRESULT_FROM_WIN32(status);
    return std::nullopt;
  }
  std::u16string text(reinterpret_cast<const char16_t*>(data.data()), size / sizeof(char16_t));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}
