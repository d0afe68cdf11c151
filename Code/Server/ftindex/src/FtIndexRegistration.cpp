#include "FtIndexRegistration.h"

#include <ftindex/FtIndexIds.h>

#include <Com/ComBase.h>
#include <Registry/Registry.h>
#include <Services/Services.h>

namespace {

// {5A0C3E70-2B6D-4F18-9C4A-7E21D0B95F31}
constexpr CLSID kAppId = {0x5A0C3E70, 0x2B6D, 0x4F18, {0x9C, 0x4A, 0x7E, 0x21, 0xD0, 0xB9, 0x5F, 0x31}};
constexpr const CLSID* kClasses[] = {&CLSID_ContentIndexQuery, &CLSID_ContentIndexQueryByCatalog,
                                     &CLSID_ContentIndexingService};
constexpr const char16_t kDisplayName[] = u"Corvana Content Index";

LSTATUS SetText(const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                   nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status;
}

std::u16string AppIdPath() { return u"AppID\\" + CvGuidToString(kAppId); }
std::u16string ClassPath(const CLSID& clsid) { return u"CLSID\\" + CvGuidToString(clsid); }

}  // namespace

HRESULT FtIndexRegistration::Register() {
  // The manager splits the command line by the shell's quoting rules (no shell runs it): the path is quoted, and
  // one holding a quote is refused.
  if (program_.find(u'\'') != std::u16string::npos) return E_INVALIDARG;
  for (const CLSID* clsid : kClasses) {
    if (LSTATUS status = SetText(ClassPath(*clsid), u"AppID", CvGuidToString(kAppId)); status != ERROR_SUCCESS)
      return HRESULT_FROM_WIN32(status);
  }
  if (LSTATUS status = SetText(AppIdPath(), nullptr, kDisplayName); status != ERROR_SUCCESS)
    return HRESULT_FROM_WIN32(status);
  if (HRESULT hr = InstallService(); FAILED(hr)) return hr;
  const LSTATUS status = SetText(AppIdPath(), u"LocalService", kFtIndexServiceName);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT FtIndexRegistration::InstallService() {
  const std::u16string command = u"'" + program_ + u"' -Service";
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return HRESULT_FROM_WIN32(GetLastError());
  SC_HANDLE service = CreateServiceW(manager, kFtIndexServiceName, kDisplayName, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  DWORD error = service ? ERROR_SUCCESS : GetLastError();
  if (!service && error == ERROR_SERVICE_EXISTS) {
    service = OpenServiceW(manager, kFtIndexServiceName, SERVICE_CHANGE_CONFIG);
    error = service ? ERROR_SUCCESS : GetLastError();
    if (service && !ChangeServiceConfigW(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                                         command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         kDisplayName))
      error = GetLastError();
  }
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT FtIndexRegistration::Unregister() {
  if (SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
    if (SC_HANDLE service = OpenServiceW(manager, kFtIndexServiceName, SERVICE_ALL_ACCESS)) {
      SERVICE_STATUS status{};
      ControlService(service, SERVICE_CONTROL_STOP, &status);
      DeleteService(service);
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
  }
  for (const CLSID* clsid : kClasses) RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassPath(*clsid).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, AppIdPath().c_str());
  return S_OK;
}
