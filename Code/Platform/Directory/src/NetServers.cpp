// Workstation and server information, and domain controllers (there are none without a domain).
#include "NetRecords.h"
#include "ShareServer.h"

#include <Registry/Registry.h>
#include <Security/AccountDirectory.h>

#include <cstddef>
#include <vector>

using namespace cvdir;
using cvsec::PackedBlock;

static_assert(sizeof(WKSTA_INFO_100) == 32 && sizeof(SERVER_INFO_101) == 40, "x64 layout");

namespace {

constexpr DWORD kMajor = 10;
constexpr DWORD kMinor = 0;
constexpr DWORD kOwnTypes = SV_TYPE_WORKSTATION | SV_TYPE_SERVER;

bool ListsThisComputer(DWORD types) { return types == 0 || types == SV_TYPE_ALL || (types & kOwnTypes); }

// The comment an administrator gave this computer's server; empty when there is none.
std::u16string ServerComment() {
  DWORD size = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kCvServerParametersKey, kCvServerCommentValue, RRF_RT_REG_SZ, nullptr, nullptr,
                   &size) != ERROR_SUCCESS ||
      size < sizeof(char16_t)) {
    return std::u16string();
  }
  std::vector<char16_t> text(size / sizeof(char16_t) + 1);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kCvServerParametersKey, kCvServerCommentValue, RRF_RT_REG_SZ, nullptr,
                   text.data(), &size) != ERROR_SUCCESS) {
    return std::u16string();
  }
  return std::u16string(text.data());
}

void FillServer(PackedBlock& b, size_t at, DWORD level) {
  b.Put<DWORD>(at, PLATFORM_ID_NT);
  PutText(b, at + offsetof(SERVER_INFO_101, sv101_name), cvsec::AccountDomainName());
  if (level == 100) return;
  b.Put<DWORD>(at + offsetof(SERVER_INFO_101, sv101_version_major), kMajor);
  b.Put<DWORD>(at + offsetof(SERVER_INFO_101, sv101_version_minor), kMinor);
  b.Put<DWORD>(at + offsetof(SERVER_INFO_101, sv101_type), kOwnTypes);
  PutText(b, at + offsetof(SERVER_INFO_101, sv101_comment), ServerComment());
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

extern "C" NET_API_STATUS NetServerGetInfo(LPCWSTR server, DWORD level, LPBYTE* buffer) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!buffer) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    // The server service answers this call itself: stopped, it cannot.
    if (NET_API_STATUS status = ShareServer::CheckStarted()) return status;
    if (level != 100 && level != 101) return ERROR_INVALID_LEVEL;
    return HandOutRecord(level == 100 ? sizeof(SERVER_INFO_100) : sizeof(SERVER_INFO_101),
                         [&](PackedBlock& b, size_t at, size_t) { FillServer(b, at, level); }, buffer);
  });
}

extern "C" NET_API_STATUS NetGetAnyDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer) {
  return GuardedNet([&] { return NoController(server, buffer); });
}

extern "C" NET_API_STATUS NetGetDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer) {
  return GuardedNet([&] { return NoController(server, buffer); });
}
