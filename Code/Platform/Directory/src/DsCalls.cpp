// Controller location and name translation: with no domain there is nothing to find or bind to.
#include <Base/Errors.h>
#include <Directory/DsApi.h>

extern "C" DWORD DsGetDcNameW(LPCWSTR computerName, LPCWSTR domainName, GUID* domainGuid, LPCWSTR siteName,
                              ULONG flags, DOMAIN_CONTROLLER_INFOW** info) {
  if (!info) return ERROR_INVALID_PARAMETER;
  *info = nullptr;
  return ERROR_NO_SUCH_DOMAIN;
}

extern "C" DWORD DsBindW(LPCWSTR domainControllerName, LPCWSTR dnsDomainName, HANDLE* handle) {
  if (!handle) return ERROR_INVALID_PARAMETER;
  *handle = nullptr;
  return ERROR_NO_SUCH_DOMAIN;
}

extern "C" DWORD DsCrackNamesW(HANDLE handle, DS_NAME_FLAGS flags, DS_NAME_FORMAT formatOffered,
                               DS_NAME_FORMAT formatDesired, DWORD count, const LPCWSTR* names,
                               DS_NAME_RESULTW** result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return ERROR_INVALID_HANDLE;
}

extern "C" DWORD DsUnBindW(HANDLE* handle) { return handle && *handle ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER; }

extern "C" void DsFreeNameResultW(DS_NAME_RESULTW* result) {}
