// Key handles: open, create, close, delete, connect, override, flush.
#include "HiveSet.h"
#include "KeyTable.h"
#include "KeyView.h"
#include "RegistryName.h"

#include <Base/Boundary.h>
#include <Base/RemoteLayer.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>
#include <Registry/RemoteRegistryHooks.h>

#include <unistd.h>

namespace {

LONG OpenOrCreate(HKEY hKey, LPCWSTR sub, REGSAM sam, PHKEY result, bool create, LPDWORD disposition,
                  LPCWSTR cls = nullptr) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (const CvRemoteRegistryHooks* remote = CvRemoteRegistryHooksFor(hKey)) {
    return create ? remote->createKey(hKey, sub, sam, result, disposition) : remote->openKey(hKey, sub, sam, result);
  }
  std::shared_ptr<const KeyView> base;
  if (LONG status = KeyTable::Instance().Resolve(hKey, &base); status != ERROR_SUCCESS) return status;
  std::shared_ptr<KeyView> view;
  LONG status = create ? base->Create(RegistryName(sub), RegistryName(cls), sam, &view, disposition)
                       : base->Open(RegistryName(sub), sam, &view);
  if (status == ERROR_SUCCESS) *result = KeyTable::Instance().Add(std::move(view));
  return status;
}

// Names this computer answers to: the NetBIOS name, the host name and the full DNS name (registry), and the
// host's own name.
bool IsThisComputer(std::u16string_view name) {
  while (!name.empty() && name[0] == u'\\') name.remove_prefix(1);
  if (name.empty()) return true;
  std::string wanted = RegistryUpperKey(name);
  std::vector<std::u16string> names;
  auto read = [&](LPCWSTR path, LPCWSTR value) {
    char16_t buf[256] = {};
    DWORD cb = sizeof buf - sizeof(char16_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path, value, RRF_RT_REG_SZ, nullptr, buf, &cb) == ERROR_SUCCESS) {
      names.emplace_back(buf);
    }
  };
  read(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName");
  read(u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", u"Hostname");
  read(u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", u"Domain");
  if (names.size() == 3 && !names[2].empty()) names.push_back(names[1] + u"." + names[2]);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) names.push_back(Utf8ToWide(host));
  for (const auto& n : names) {
    if (!n.empty() && RegistryUpperKey(n) == wanted) return true;
  }
  return false;
}

}  // namespace

extern "C" LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR lpClass, DWORD, REGSAM samDesired,
                                   const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if (!lpSubKey) {
      if (phkResult) *phkResult = nullptr;
      return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    }
    return OpenOrCreate(hKey, lpSubKey, samDesired, phkResult, true, lpdwDisposition, lpClass);
  });
}

extern "C" LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    return OpenOrCreate(hKey, lpSubKey ? lpSubKey : u"", MAXIMUM_ALLOWED, phkResult, true, nullptr);
  });
}

extern "C" LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED,
                             [&] { return OpenOrCreate(hKey, lpSubKey, samDesired, phkResult, false, nullptr); });
}

extern "C" LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED,
                             [&] { return OpenOrCreate(hKey, lpSubKey, MAXIMUM_ALLOWED, phkResult, false, nullptr); });
}

extern "C" LSTATUS RegCloseKey(HKEY hKey) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if (const CvRemoteRegistryHooks* remote = CvRemoteRegistryHooksFor(hKey)) return remote->closeKey(hKey);
    return KeyTable::Instance().Close(hKey);
  });
}

extern "C" LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if (!lpSubKey) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (const CvRemoteRegistryHooks* remote = CvRemoteRegistryHooksFor(hKey)) return remote->deleteKey(hKey, lpSubKey);
    std::shared_ptr<const KeyView> view;
    LONG status = KeyTable::Instance().Resolve(hKey, &view);
    return status == ERROR_SUCCESS ? view->Delete(lpSubKey, false) : status;
  });
}

extern "C" LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM, DWORD) {
  return RegDeleteKeyW(hKey, lpSubKey);
}

extern "C" LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    std::shared_ptr<const KeyView> view;
    LONG status = KeyTable::Instance().Resolve(hKey, &view);
    return status == ERROR_SUCCESS ? view->Delete(lpSubKey, true) : status;
  });
}

extern "C" LSTATUS RegConnectRegistryW(LPCWSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if (!phkResult) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    if (hKey != HKEY_LOCAL_MACHINE && hKey != HKEY_USERS) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (!IsThisComputer(RegistryName(lpMachineName))) {
      // Another computer is reached through the remote layer, loaded by the first such call of a program that
      // does not link it, as activation and the service-manager calls load it.
      const CvRemoteRegistryHooks* remote = CvGetRemoteRegistryHooks();
      if (!remote && CvLoadRemoteLayer()) remote = CvGetRemoteRegistryHooks();
      return remote ? remote->connect(lpMachineName, hKey, phkResult) : static_cast<LONG>(ERROR_BAD_NETPATH);
    }
    return RegOpenKeyExW(hKey, nullptr, 0, MAXIMUM_ALLOWED, phkResult);
  });
}

extern "C" LSTATUS RegOverridePredefKey(HKEY hKey, HKEY hNewHKey) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if (KeyTable::PredefinedIndex(hKey) < 0) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    std::shared_ptr<const KeyView> view;
    if (hNewHKey) {
      if (LONG status = KeyTable::Instance().Resolve(hNewHKey, &view); status != ERROR_SUCCESS) return status;
    }
    return KeyTable::Instance().Override(hKey, std::move(view));
  });
}

extern "C" LSTATUS RegFlushKey(HKEY hKey) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    std::shared_ptr<const KeyView> view;
    return KeyTable::Instance().Resolve(hKey, &view);
  });
}
