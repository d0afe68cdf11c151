#include "ActivationRegistry.h"

bool CvRegReadText(HKEY root, const std::u16string& path, const char16_t* name, std::u16string* text) {
  // RRF_RT_REG_SZ also takes REG_EXPAND_SZ, expanded; the default value is asked for under the empty name.
  const DWORD flags = RRF_RT_REG_SZ;
  if (!name) name = u"";
  // Each read finds the key again, so the value is read at once into a buffer most values fit (a path, a
  // name, a GUID); only a longer one is read again at its size.
  std::u16string buffer(MAX_PATH + 1, u'\0');
  DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
  LSTATUS status = RegGetValueW(root, path.c_str(), name, flags, nullptr, buffer.data(), &bytes);
  if (status == ERROR_MORE_DATA) {
    buffer.assign(bytes / sizeof(char16_t) + 1, u'\0');
    bytes = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
    status = RegGetValueW(root, path.c_str(), name, flags, nullptr, buffer.data(), &bytes);
  }
  if (status != ERROR_SUCCESS) return false;
  buffer.resize(bytes / sizeof(char16_t));
  while (!buffer.empty() && buffer.back() == u'\0') buffer.pop_back();
  *text = std::move(buffer);
  return true;
}

bool CvRegWriteText(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The default value is written under the empty name (a null name is refused by the store's write path).
  LSTATUS status = RegSetValueExW(key, name ? name : u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool CvRegKeyExists(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::vector<std::u16string> CvRegSubkeys(HKEY root, const std::u16string& path) {
  std::vector<std::u16string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  char16_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name);  // terminated; the length is not relied on
  }
  RegCloseKey(key);
  return names;
}

bool CvRegHasSubkeys(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char16_t name[256];
  DWORD length = 256;
  bool any = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return any;
}
