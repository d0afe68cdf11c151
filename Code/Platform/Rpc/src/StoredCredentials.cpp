#include "StoredCredentials.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Registry/Registry.h>
#include <Security/DataProtection.h>

#include <cstring>
#include <vector>

namespace {

std::u16string KeyOf(std::u16string computer) {
  if (computer.size() >= 2 && computer[0] == u'\\' && computer[1] == u'\\') computer.erase(0, 2);
  return u"SOFTWARE\\Corvana\\Computers\\" + computer;
}

bool ReadBytes(HKEY key, const char16_t* name, DWORD wanted, std::vector<BYTE>* out) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != wanted) return false;
  out->resize(size);
  return RegQueryValueExW(key, name, nullptr, &type, out->data(), &size) == ERROR_SUCCESS && size == out->size();
}

bool ReadText(HKEY key, const char16_t* name, std::u16string* out) {
  std::vector<BYTE> bytes;
  if (!ReadBytes(key, name, REG_SZ, &bytes)) return false;
  out->assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / sizeof(char16_t));
  while (!out->empty() && out->back() == u'\0') out->pop_back();
  return true;
}

bool Unprotect(std::vector<BYTE>& blob, std::u16string* password) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
  DATA_BLOB clear{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &clear)) return false;
  password->assign(reinterpret_cast<const char16_t*>(clear.pbData), clear.cbData / sizeof(char16_t));
  std::memset(clear.pbData, 0, clear.cbData);
  LocalFree(clear.pbData);
  return true;
}

bool WriteValue(HKEY key, const char16_t* name, DWORD type, const void* data, size_t size) {
  return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
         ERROR_SUCCESS;
}

}  // namespace

bool StoredCredentials::Read(const std::u16string& computer, StoredCredentials* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyOf(computer).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  std::vector<BYTE> blob;
  const bool read = ReadText(key, u"User", &out->user) && ReadBytes(key, u"Password", REG_BINARY, &blob);
  if (!ReadText(key, u"Domain", &out->domain)) out->domain.clear();
  RegCloseKey(key);
  return read && Unprotect(blob, &out->password);
}

bool StoredCredentials::Write(const std::u16string& computer, const StoredCredentials& credentials) {
  std::u16string password = credentials.password;
  DATA_BLOB clear{static_cast<DWORD>(password.size() * sizeof(char16_t)), reinterpret_cast<BYTE*>(password.data())};
  DATA_BLOB blob{};
  if (!CryptProtectData(&clear, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob)) return false;
  HKEY key = nullptr;
  bool written = RegCreateKeyExW(HKEY_CURRENT_USER, KeyOf(computer).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr) == ERROR_SUCCESS;
  if (written) {
    written = WriteValue(key, u"User", REG_SZ, credentials.user.c_str(), (credentials.user.size() + 1) * 2) &&
              WriteValue(key, u"Domain", REG_SZ, credentials.domain.c_str(), (credentials.domain.size() + 1) * 2) &&
              WriteValue(key, u"Password", REG_BINARY, blob.pbData, blob.cbData);
    RegCloseKey(key);
  }
  LocalFree(blob.pbData);
  return written;
}
