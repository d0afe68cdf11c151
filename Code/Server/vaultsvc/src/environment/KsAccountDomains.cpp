#include "environment/KsAccountDomains.h"

#include "KsProductRoot.h"

#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Directory/DsApi.h>
#include <Directory/NetApi.h>
#include <Registry/Registry.h>
#include <Security/Accounts.h>
#include <Security/Lsa.h>

namespace edm {

namespace {

constexpr DWORD kDcNotFound = 2453;         // NERR_DCNotFound
constexpr DWORD kNotSupported = 50;         // ERROR_NOT_SUPPORTED
constexpr DWORD kInvalidName = 123;         // ERROR_INVALID_NAME
constexpr DWORD kInvalidDomainName = 1212;  // ERROR_INVALID_DOMAINNAME
constexpr DWORD kNoSuchDomain = 1355;       // ERROR_NO_SUCH_DOMAIN
constexpr DWORD kServerUnavailable = 1722;  // RPC_S_SERVER_UNAVAILABLE
constexpr DWORD kProcedureOutOfRange = 1745;  // RPC_S_PROCNUM_OUT_OF_RANGE
constexpr ULONG kBackgroundOnly = 0x100;      // DS_BACKGROUND_ONLY
constexpr ULONG kIsFlatName = 0x10000;        // DS_IS_FLAT_NAME

bool FullyQualifiedNames() {
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Server";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0, type = 0, size = sizeof value;
  const LONG status = RegQueryValueExW(key, u"EnableFQDNS", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && value == 1;
}

// Whether domain (null: none given) is the primary domain of server and that is a workgroup (it has no SID).
bool IsOwnWorkgroup(const char16_t* server, const char16_t* domain) {
  LSA_UNICODE_STRING system{};
  std::u16string serverName = server ? server : u"";
  if (server) {
    system.Buffer = serverName.data();
    system.Length = system.MaximumLength = static_cast<USHORT>(serverName.size() * sizeof(char16_t));
  }
  LSA_OBJECT_ATTRIBUTES attributes{};
  LSA_HANDLE policy = nullptr;
  if (LsaOpenPolicy(server ? &system : nullptr, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy) != 0) {
    return false;
  }
  void* buffer = nullptr;
  bool workgroup = false;
  if (LsaQueryInformationPolicy(policy, PolicyPrimaryDomainInformation, &buffer) == 0 && buffer) {
    const auto* info = static_cast<POLICY_PRIMARY_DOMAIN_INFO*>(buffer);
    const std::u16string_view primary(info->Name.Buffer, info->Name.Length / sizeof(char16_t));
    const bool same = !domain || CvIEquals(primary, domain);
    workgroup = same && !info->Sid;
    LsaFreeMemory(buffer);
  }
  LsaClose(policy);
  return workgroup;
}

// A controller of the domain's servers, when the domain lists one of the types.
DWORD FirstListedServer(const char16_t* domain, DWORD types, DWORD previous, std::u16string* name) {
  BYTE* buffer = nullptr;
  DWORD read = 0, total = 0;
  if (NetServerEnum(nullptr, 100, &buffer, MAX_PREFERRED_LENGTH, &read, &total, types, domain, nullptr) != 0) {
    return previous;
  }
  DWORD result = previous;
  if (read > 0) {
    *name = std::u16string(u"\\\\") + reinterpret_cast<SERVER_INFO_100*>(buffer)[0].sv100_name;
    result = 0;
  }
  NetApiBufferFree(buffer);
  return result;
}

DWORD NameOf(BYTE* buffer, std::u16string* name) {
  if (buffer) *name = reinterpret_cast<const char16_t*>(buffer);
  NetApiBufferFree(buffer);
  return 0;
}

}  // namespace

std::u16string KsGetLocalComputerName() {
  char16_t buffer[261] = {};
  DWORD size = 261;
  const BOOL read = FullyQualifiedNames() ? GetComputerNameExW(ComputerNameDnsFullyQualified, buffer, &size)
                                          : GetComputerNameW(buffer, &size);
  return read ? std::u16string(buffer) : std::u16string();
}

DWORD KsGetDomainControllerName(const char16_t* server, const char16_t* domain, std::u16string* name,
                                bool forceRediscovery) {
  name->clear();
  if (IsOwnWorkgroup(server, domain)) return kDcNotFound;
  DOMAIN_CONTROLLER_INFOW* info = nullptr;
  const ULONG flags = DS_RETURN_FLAT_NAME | kIsFlatName | (forceRediscovery ? DS_FORCE_REDISCOVERY : kBackgroundOnly);
  DWORD status = DsGetDcNameW(server, domain, nullptr, nullptr, flags, &info);
  if (status == 0) {
    if (info && info->DomainControllerName) *name = info->DomainControllerName;
    NetApiBufferFree(info);
    return 0;
  }
  if (status == kInvalidDomainName) return kInvalidName;
  if (status == kNoSuchDomain) return kDcNotFound;
  if (status != kNotSupported && status != kProcedureOutOfRange && status != kServerUnavailable) return status;
  if (status != kServerUnavailable) {
    BYTE* buffer = nullptr;
    status = NetGetAnyDCName(server, domain, &buffer);
    if (status == 0) return NameOf(buffer, name);
    if (status != kServerUnavailable) {
      buffer = nullptr;
      status = NetGetDCName(server, domain, &buffer);
      if (status == 0) return NameOf(buffer, name);
      if (status == kInvalidName) return status;
    }
  }
  const DWORD types = status == kServerUnavailable ? SV_TYPE_DOMAIN_CTRL | SV_TYPE_DOMAIN_BAKCTRL
                                                   : SV_TYPE_DOMAIN_BAKCTRL;
  return FirstListedServer(domain, types, status, name);
}

}  // namespace edm
