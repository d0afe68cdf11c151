#include "ServiceConfig.h"

#include "BuiltInService.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Registry/Registry.h>

#include <cstdlib>

namespace {

constexpr const char16_t* kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";
constexpr DWORD kDefaultKillTimeoutMs = 20000;

std::u16string KeyOf(const std::u16string& name) { return std::u16string(kServicesKey) + u"\\" + name; }

// A string value (REG_SZ, or REG_EXPAND_SZ expanded).
bool ReadText(HKEY key, const char16_t* value, std::u16string* text) {
  DWORD size = 0;
  DWORD type = REG_NONE;
  if (RegGetValueW(key, nullptr, value, RRF_RT_ANY, &type, nullptr, &size) != 0) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::u16string buffer(size / sizeof(char16_t) + 1, u'\0');
  if (RegGetValueW(key, nullptr, value, RRF_RT_ANY, &type, buffer.data(), &size) != 0) return false;
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  *text = std::move(buffer);
  return true;
}

void ReadNumber(HKEY key, const char16_t* value, DWORD* number) {
  DWORD size = sizeof *number;
  RegGetValueW(key, nullptr, value, RRF_RT_REG_DWORD, nullptr, number, &size);
}

std::vector<std::u16string> ReadList(HKEY key, const char16_t* value) {
  std::vector<std::u16string> list;
  DWORD size = 0;
  if (RegGetValueW(key, nullptr, value, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &size) != 0) return list;
  std::u16string buffer(size / sizeof(char16_t) + 2, u'\0');
  if (RegGetValueW(key, nullptr, value, RRF_RT_REG_MULTI_SZ, nullptr, buffer.data(), &size) != 0) return list;
  for (size_t at = 0; at < buffer.size() && buffer[at] != u'\0';) {
    const size_t end = buffer.find(u'\0', at);
    list.push_back(buffer.substr(at, end - at));
    at = end + 1;
  }
  return list;
}

LSTATUS WriteText(HKEY key, const char16_t* value, const std::u16string& text) {
  return RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

LSTATUS WriteNumber(HKEY key, const char16_t* value, DWORD number) {
  return RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

LSTATUS WriteList(HKEY key, const char16_t* value, const std::vector<std::u16string>& list) {
  std::u16string packed;
  for (const auto& item : list) packed += item + u'\0';
  packed += u'\0';
  return RegSetValueExW(key, value, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(packed.data()),
                        static_cast<DWORD>(packed.size() * sizeof(char16_t)));
}

}  // namespace

DWORD ServiceConfig::Read(const std::u16string& name, ServiceConfig* config) {
  if (name.empty() || name.find(u'\\') != std::u16string::npos || name.find(u'/') != std::u16string::npos) {
    return ERROR_SERVICE_DOES_NOT_EXIST;
  }
  // A built-in service is the platform's whatever its key holds: only its stored state lives there.
  if (const ServiceConfig* builtIn = BuiltInService::Find(name)) {
    *config = *builtIn;
    return ERROR_SUCCESS;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyOf(name).c_str(), 0, KEY_READ, &key) != 0) {
    return ERROR_SERVICE_DOES_NOT_EXIST;
  }
  ServiceConfig read;
  read.name = name;
  const bool isService = ReadText(key, u"ImagePath", &read.imagePath);
  ReadNumber(key, u"Type", &read.type);
  ReadNumber(key, u"Start", &read.start);
  ReadNumber(key, u"ErrorControl", &read.errorControl);
  ReadText(key, u"DisplayName", &read.displayName);
  ReadText(key, u"Description", &read.description);
  ReadText(key, u"ObjectName", &read.objectName);
  read.dependOn = ReadList(key, u"DependOnService");
  RegCloseKey(key);
  if (!isService) return ERROR_SERVICE_DOES_NOT_EXIST;
  if (read.displayName.empty()) read.displayName = name;
  *config = std::move(read);
  return ERROR_SUCCESS;
}

bool ServiceConfig::Exists(const std::u16string& name) {
  ServiceConfig config;
  return Read(name, &config) == ERROR_SUCCESS;
}

DWORD ServiceConfig::Write() const {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyOf(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   &key, nullptr);
  if (status != 0) return static_cast<DWORD>(status);
  status = WriteNumber(key, u"Type", type);
  if (status == 0) status = WriteNumber(key, u"Start", start);
  if (status == 0) status = WriteNumber(key, u"ErrorControl", errorControl);
  if (status == 0) status = WriteText(key, u"ImagePath", imagePath);
  if (status == 0) status = WriteText(key, u"DisplayName", displayName);
  if (status == 0 && !description.empty()) status = WriteText(key, u"Description", description);
  if (status == 0) status = WriteText(key, u"ObjectName", objectName.empty() ? u"LocalSystem" : objectName);
  if (status == 0) status = WriteList(key, u"DependOnService", dependOn);
  RegCloseKey(key);
  return static_cast<DWORD>(status);
}

DWORD ServiceConfig::Remove(const std::u16string& name) {
  HKEY services = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_ALL_ACCESS, &services);
  if (status != 0) return static_cast<DWORD>(status);
  status = RegDeleteTreeW(services, name.c_str());
  RegCloseKey(services);
  return static_cast<DWORD>(status);
}

std::vector<std::u16string> ServiceConfig::List() {
  std::vector<std::u16string> names;
  HKEY services = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ, &services) == 0) {
    for (DWORD index = 0;; ++index) {
      char16_t name[256];
      DWORD chars = 256;
      if (RegEnumKeyExW(services, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != 0) break;
      std::u16string candidate(name, chars);
      if (Exists(candidate)) names.push_back(std::move(candidate));
    }
    RegCloseKey(services);
  }
  // Built-in services without a key (one gets its key when first stopped).
  for (const std::u16string& builtIn : BuiltInService::Names()) {
    bool listed = false;
    for (const std::u16string& name : names) listed = listed || CvToUpper(name) == CvToUpper(builtIn);
    if (!listed) names.push_back(builtIn);
  }
  return names;
}

DWORD ServiceConfig::KillTimeoutMs() {
  std::u16string text;
  HKEY control = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control", 0, KEY_READ, &control) != 0) {
    return kDefaultKillTimeoutMs;
  }
  const bool found = ReadText(control, u"WaitToKillServiceTimeout", &text);
  RegCloseKey(control);
  if (!found) return kDefaultKillTimeoutMs;
  const unsigned long value = std::strtoul(WideToUtf8(text).c_str(), nullptr, 10);
  return value > 0 ? static_cast<DWORD>(value) : kDefaultKillTimeoutMs;
}
