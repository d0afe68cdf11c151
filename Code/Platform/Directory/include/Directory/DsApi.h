// Domain controller location and name translation. With no domain, there is no controller to find or bind to.
#pragma once

#include <Base/Export.h>

#include <Base/Guid.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

struct DOMAIN_CONTROLLER_INFOW {
  LPWSTR DomainControllerName;
  LPWSTR DomainControllerAddress;
  ULONG DomainControllerAddressType;
  GUID DomainGuid;
  LPWSTR DomainName;
  LPWSTR DnsForestName;
  ULONG Flags;
  LPWSTR DcSiteName;
  LPWSTR ClientSiteName;
};

enum DS_NAME_FORMAT {
  DS_UNKNOWN_NAME = 0,
  DS_FQDN_1779_NAME = 1,
  DS_NT4_ACCOUNT_NAME = 2,
  DS_DISPLAY_NAME = 3,
  DS_UNIQUE_ID_NAME = 6,
  DS_CANONICAL_NAME = 7,
  DS_USER_PRINCIPAL_NAME = 8,
};
enum DS_NAME_FLAGS {
  DS_NAME_NO_FLAGS = 0,
  DS_NAME_FLAG_SYNTACTICAL_ONLY = 1,
  DS_NAME_FLAG_EVAL_AT_DC = 2,
};
struct DS_NAME_RESULT_ITEMW {
  DWORD status;
  LPWSTR pDomain;
  LPWSTR pName;
};
struct DS_NAME_RESULTW {
  DWORD cItems;
  DS_NAME_RESULT_ITEMW* rItems;
};

constexpr ULONG DS_FORCE_REDISCOVERY = 0x1;
constexpr ULONG DS_DIRECTORY_SERVICE_REQUIRED = 0x10;
constexpr ULONG DS_RETURN_DNS_NAME = 0x40000000;
constexpr ULONG DS_RETURN_FLAT_NAME = 0x80000000;

extern "C" {
// ERROR_NO_SUCH_DOMAIN (no controller anywhere); *info null. Found by name in "netapi32.dll" as well.
DWORD DsGetDcNameW(LPCWSTR computerName, LPCWSTR domainName, GUID* domainGuid, LPCWSTR siteName, ULONG flags,
                   DOMAIN_CONTROLLER_INFOW** info);
// ERROR_NO_SUCH_DOMAIN; *handle null.
DWORD DsBindW(LPCWSTR domainControllerName, LPCWSTR dnsDomainName, HANDLE* handle);
// Needs a handle from DsBindW, which never gives one here: ERROR_INVALID_HANDLE.
DWORD DsCrackNamesW(HANDLE handle, DS_NAME_FLAGS flags, DS_NAME_FORMAT formatOffered, DS_NAME_FORMAT formatDesired,
                    DWORD count, const LPCWSTR* names, DS_NAME_RESULTW** result);
DWORD DsUnBindW(HANDLE* handle);
void DsFreeNameResultW(DS_NAME_RESULTW* result);
}

CV_END_EXPORTS
