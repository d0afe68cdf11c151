// Workstation and server information, and domain controllers (there are none without a domain).
#include "NetRecords.h"

#include <Security/AccountDirectory.h>

#include <cstddef>

using namespace cvdir;
using cvsec::PackedBlock;

static_assert(sizeof(WKSTA_INFO_100) == 32 && sizeof(SERVER_INFO_101) == 40, "x64 layout");

namespace {

constexpr DWORD kMajor = 10;
constexpr DWORD kMinor = 0;
constexpr DWORD kOwnTypes = SV_TYPE_WORKSTATION | SV_TYPE_SERVER;

bool ListsThisComputer(DWORD types) { return types == 0 || types == SV_TYPE_ALL || (types & kOwnTypes); }

void FillServer(PackedBlock& b, size_t at, DWORD level) {
  b.Put<DWORD>(at, PLATFORM_ID_NT);
  PutText(b, at + offsetof(SERVER_INFO_101, sv101_name), cvsec::AccountDomainName());
  if (level == 100) return;
  b.Put<DWORD>(at + offsetof(SERVER_INFO_101, sv101_version_major), kMajor);
  b.Put<DWORD>(at + offsetof(SERVER_INFO_101, sv101_version_minor), kMinor);
  b.Put<DWORD>(at + offsetof(SERVER_INFO_101, sv101_type), kOwnTypes);
  PutText(b, at + offsetof(SERVER_INFO_101, sv101_comment), u"");
}

NET_API_STATUS NoController(LPCWSTR server, LPBYTE* buffer) {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  *buffer = nullptr;
  if (NET_API_STATUS status = CheckServer(server)) return status;
  return NERR_DCNotFound;
}

}  // namespace

extern "C" NET_API_STATUS NetWkstaGetInfo(LPCWSTR server, DWORD level, LPBYTE* buffer) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!buffer) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (level != 100) return ERROR_INVALID_LEVEL;
    return HandOutRecord(sizeof(WKSTA_INFO_100), [](PackedBlock& b, size_t at, size_t) {
      b.Put<DWORD>(at, PLATFORM_ID_NT);
      PutText(b, at + offsetof(WKSTA_INFO_100, wki100_computername), cvsec::AccountDomainName());
      PutText(b, at + offsetof(WKSTA_INFO_100, wki100_langroup), cvsec::DirectoryWorkgroup());
      b.Put<DWORD>(at + offsetof(WKSTA_INFO_100, wki100_ver_major), kMajor);
      b.Put<DWORD>(at + offsetof(WKSTA_INFO_100, wki100_ver_minor), kMinor);
    }, buffer);
  });
}

extern "C" NET_API_STATUS NetServerEnum(LPCWSTR server, DWORD level, LPBYTE* buffer, DWORD prefMaxLength,
                                        LPDWORD entriesRead, LPDWORD totalEntries, DWORD serverType, LPCWSTR domain,
                                        LPDWORD resumeHandle) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!buffer || !entriesRead || !totalEntries) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *entriesRead = *totalEntries = 0;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (level != 100 && level != 101) return ERROR_INVALID_LEVEL;
    if (resumeHandle) *resumeHandle = 0;
    const size_t count = ListsThisComputer(serverType) ? 1 : 0;
    return HandOutRecords(level == 100 ? sizeof(SERVER_INFO_100) : sizeof(SERVER_INFO_101), 0, count,
                          [&](PackedBlock& b, size_t at, size_t) { FillServer(b, at, level); }, prefMaxLength, buffer,
                          entriesRead, totalEntries);
  });
}

extern "C" NET_API_STATUS NetGetAnyDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer) {
  return GuardedNet([&] { return NoController(server, buffer); });
}

extern "C" NET_API_STATUS NetGetDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer) {
  return GuardedNet([&] { return NoController(server, buffer); });
}
