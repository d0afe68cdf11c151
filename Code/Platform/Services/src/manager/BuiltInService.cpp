#include "BuiltInService.h"

#include <Base/WideString.h>
#include <Registry/Registry.h>

namespace {

constexpr const char16_t* kServicesKey = u"SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char16_t* kStoppedValue = u"Stopped";

ServiceConfig Config(const char16_t* name, const char16_t* displayName, const char16_t* description) {
  ServiceConfig config;
  config.name = name;
  config.type = SERVICE_WIN32_SHARE_PROCESS;
  config.start = SERVICE_AUTO_START;
  config.errorControl = SERVICE_ERROR_NORMAL;
  config.displayName = displayName;
  config.description = description;
  config.objectName = u"LocalSystem";
  return config;
}

const std::vector<ServiceConfig>& All() {
  static const std::vector<ServiceConfig> all{
      Config(u"LanmanServer", u"Server", u"Serves this computer's shared folders; while it is stopped the share "
                                         u"functions answer that the server is not started."),
  };
  return all;
}

}  // namespace

const ServiceConfig* BuiltInService::Find(const std::u16string& name) {
  const std::u16string key = CvToUpper(name);
  for (const ServiceConfig& config : All()) {
    if (CvToUpper(config.name) == key) return &config;
  }
  return nullptr;
}

std::vector<std::u16string> BuiltInService::Names() {
  std::vector<std::u16string> names;
  for (const ServiceConfig& config : All()) names.push_back(config.name);
  return names;
}

DWORD BuiltInService::StoredState(const std::u16string& name) {
  DWORD stopped = 0;
  DWORD size = sizeof stopped;
  const std::u16string key = kServicesKey + name;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), kStoppedValue, RRF_RT_REG_DWORD, nullptr, &stopped, &size) != 0) {
    stopped = 0;
  }
  return stopped ? SERVICE_STOPPED : SERVICE_RUNNING;
}

DWORD BuiltInService::Store(const std::u16string& name, DWORD state) {
  HKEY key = nullptr;
  const std::u16string path = kServicesKey + name;
  LSTATUS status =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != 0) return static_cast<DWORD>(status);
  const DWORD stopped = state == SERVICE_STOPPED ? 1 : 0;
  status = RegSetValueExW(key, kStoppedValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stopped), sizeof stopped);
  RegCloseKey(key);
  return static_cast<DWORD>(status);
}

SERVICE_STATUS_PROCESS BuiltInService::Status(const ServiceConfig& config, DWORD state) {
  const DWORD accepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  return SERVICE_STATUS_PROCESS{config.type, state, accepted, 0, 0, 0, 0, 0, SERVICE_RUNS_IN_SYSTEM_PROCESS};
}
