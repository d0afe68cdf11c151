// Not built yet: every call answers ERROR_CALL_NOT_IMPLEMENTED.
#include <Services/Services.h>

namespace {
template <typename T>
T NotImplemented(T failure) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return failure;
}
}  // namespace

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW*) { return NotImplemented<BOOL>(FALSE); }
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR, LPHANDLER_FUNCTION_EX, LPVOID) {
  return NotImplemented<SERVICE_STATUS_HANDLE>(nullptr);
}
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR, LPHANDLER_FUNCTION) {
  return NotImplemented<SERVICE_STATUS_HANDLE>(nullptr);
}
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE, LPSERVICE_STATUS) { return NotImplemented<BOOL>(FALSE); }
SC_HANDLE OpenSCManagerW(LPCWSTR, LPCWSTR, DWORD) { return NotImplemented<SC_HANDLE>(nullptr); }
SC_HANDLE OpenServiceW(SC_HANDLE, LPCWSTR, DWORD) { return NotImplemented<SC_HANDLE>(nullptr); }
SC_HANDLE CreateServiceW(SC_HANDLE, LPCWSTR, LPCWSTR, DWORD, DWORD, DWORD, DWORD, LPCWSTR, LPCWSTR, LPDWORD,
                         LPCWSTR, LPCWSTR, LPCWSTR) {
  return NotImplemented<SC_HANDLE>(nullptr);
}
BOOL DeleteService(SC_HANDLE) { return NotImplemented<BOOL>(FALSE); }
BOOL ChangeServiceConfigW(SC_HANDLE, DWORD, DWORD, DWORD, LPCWSTR, LPCWSTR, LPDWORD, LPCWSTR, LPCWSTR, LPCWSTR,
                          LPCWSTR) {
  return NotImplemented<BOOL>(FALSE);
}
BOOL ChangeServiceConfig2W(SC_HANDLE, DWORD, LPVOID) { return NotImplemented<BOOL>(FALSE); }
BOOL QueryServiceConfigW(SC_HANDLE, LPQUERY_SERVICE_CONFIGW, DWORD, LPDWORD) { return NotImplemented<BOOL>(FALSE); }
BOOL QueryServiceStatus(SC_HANDLE, LPSERVICE_STATUS) { return NotImplemented<BOOL>(FALSE); }
BOOL QueryServiceStatusEx(SC_HANDLE, SC_STATUS_TYPE, LPBYTE, DWORD, LPDWORD) { return NotImplemented<BOOL>(FALSE); }
BOOL StartServiceW(SC_HANDLE, DWORD, LPCWSTR*) { return NotImplemented<BOOL>(FALSE); }
BOOL ControlService(SC_HANDLE, DWORD, LPSERVICE_STATUS) { return NotImplemented<BOOL>(FALSE); }
BOOL EnumDependentServicesW(SC_HANDLE, DWORD, LPENUM_SERVICE_STATUSW, DWORD, LPDWORD, LPDWORD) {
  return NotImplemented<BOOL>(FALSE);
}
BOOL GetServiceDisplayNameW(SC_HANDLE, LPCWSTR, LPWSTR, LPDWORD) { return NotImplemented<BOOL>(FALSE); }
BOOL CloseServiceHandle(SC_HANDLE) { return NotImplemented<BOOL>(FALSE); }
