#include "KsProductKey.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Registry/Registry.h>
#include <Security/DataProtection.h>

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

namespace {

// The clear text of a protected blob; the clear bytes are wiped before they are freed.
std::optional<std::u16string> Unprotect(std::vector<BYTE>& blob, HRESULT* hr) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
  DATA_BLOB clear{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &clear)) {
    *hr = HRESULT_FROM_WIN32(GetLastError());
    return std::nullopt;
  }
  const auto* text = reinterpret_cast<const char16_t*>(clear.pbData);
  size_t length = 0;
  while (length < clear.cbData / sizeof(char16_t) && text[length] != u'\0') ++length;
  std::u16string result(text, length);
  volatile BYTE* wipe = clear.pbData;
  for (DWORD i = 0; i < clear.cbData; ++i) wipe[i] = 0;
  LocalFree(clear.pbData);
  return result;
}

}  // namespace

std::optional<std::u16string> KsReadSecret(HKEY key, const char16_t* name, HRESULT* hr) {
  *hr = S_OK;
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status == ERROR_SUCCESS && type != REG_BINARY) return KsReadString(key, name, hr);
  std::vector<BYTE> blob(size);
  if (status == ERROR_SUCCESS) status = RegQueryValueExW(key, name, nullptr, &type, blob.data(), &size);
  if (status != ERROR_SUCCESS) {
    *hr = HRESULT_FROM_WIN32(status);
    return std::nullopt;
  }
  blob.resize(size);
  return Unprotect(blob, hr);
}
