// The user calls: a user's record and groups. Global groups do not exist without a domain.
#include "NetRecords.h"

#include <Base/WideString.h>
#include <Security/AccountDirectory.h>

#include <cstddef>

using namespace cvdir;
using cvsec::PackedBlock;

static_assert(sizeof(USER_INFO_3) == 184 && sizeof(USER_INFO_10) == 32, "x64 layout");

namespace {

void FillUser3(PackedBlock& b, size_t at, const cvsec::DirectoryUser& user, bool admin) {
  PutText(b, at + offsetof(USER_INFO_3, usri3_name), user.name);
  b.Put<DWORD>(at + offsetof(USER_INFO_3, usri3_priv), admin ? USER_PRIV_ADMIN : USER_PRIV_USER);
  b.Put<DWORD>(at + offsetof(USER_INFO_3, usri3_flags), UF_SCRIPT | UF_NORMAL_ACCOUNT);
  PutText(b, at + offsetof(USER_INFO_3, usri3_full_name), user.fullName);
  b.Put<DWORD>(at + offsetof(USER_INFO_3, usri3_acct_expires), TIMEQ_FOREVER);
  b.Put<DWORD>(at + offsetof(USER_INFO_3, usri3_max_storage), 0xFFFFFFFF);
  b.Put<DWORD>(at + offsetof(USER_INFO_3, usri3_user_id), user.uid);
  b.Put<DWORD>(at + offsetof(USER_INFO_3, usri3_primary_group_id), user.gid);
  PutText(b, at + offsetof(USER_INFO_3, usri3_logon_server), u"\\\\*");
}

bool IsAdmin(const cvsec::DirectoryUser& user) {
  for (const std::u16string& g : cvsec::DirectoryGroupsOfUser(user)) {
    if (g == u"Administrators") return true;
  }
  return false;
}

// "name" or "DOMAIN\name" with DOMAIN this computer.
std::optional<cvsec::DirectoryUser> UserNamed(LPCWSTR user) {
  std::u16string_view name(user);
  const size_t slash = name.find(u'\\');
  if (slash != std::u16string_view::npos) {
    if (!cvsec::IsThisComputerName(name.substr(0, slash)) || slash == 0) return std::nullopt;
    name.remove_prefix(slash + 1);
  }
  return cvsec::FindDirectoryUser(name);
}

// The well-known local system account ("NT AUTHORITY\SYSTEM"), which root's processes run as: no account of the
// directory, but a member of the computer's Administrators, as every process of root is.
bool IsLocalSystem(LPCWSTR user) {
  const std::u16string_view name(user);
  const size_t slash = name.find(u'\\');
  return slash != std::u16string_view::npos && CvIEquals(name.substr(0, slash), u"NT AUTHORITY") &&
         CvIEquals(name.substr(slash + 1), u"SYSTEM");
}

NET_API_STATUS EmptyList(LPBYTE* buffer, LPDWORD entriesRead, LPDWORD totalEntries) {
  return HandOutRecords(sizeof(GROUP_USERS_INFO_0), 0, 0, nullptr, MAX_PREFERRED_LENGTH, buffer, entriesRead,
                        totalEntries);
}

}  // namespace

extern "C" NET_API_STATUS NetUserGetInfo(LPCWSTR server, LPCWSTR user, DWORD level, LPBYTE* buffer) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!user || !buffer) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (level != 0 && level != 3 && level != 10) return ERROR_INVALID_LEVEL;
    std::optional<cvsec::DirectoryUser> found = cvsec::FindDirectoryUser(user);
    if (!found) return NERR_UserNotFound;
    if (level == 0) {
      return HandOutRecord(sizeof(USER_INFO_0), [&](PackedBlock& b, size_t at, size_t) { PutText(b, at, found->name); },
                           buffer);
    }
    if (level == 10) {
      return HandOutRecord(sizeof(USER_INFO_10), [&](PackedBlock& b, size_t at, size_t) {
        PutText(b, at + offsetof(USER_INFO_10, usri10_name), found->name);
        PutText(b, at + offsetof(USER_INFO_10, usri10_full_name), found->fullName);
      }, buffer);
    }
    const bool admin = IsAdmin(*found);
    return HandOutRecord(sizeof(USER_INFO_3), [&](PackedBlock& b, size_t at, size_t) { FillUser3(b, at, *found, admin); },
                         buffer);
  });
}

extern "C" NET_API_STATUS NetUserGetLocalGroups(LPCWSTR server, LPCWSTR user, DWORD level, DWORD flags,
                                                LPBYTE* buffer, DWORD prefMaxLength, LPDWORD entriesRead,
                                                LPDWORD totalEntries) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!user || !buffer || !entriesRead || !totalEntries) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *entriesRead = *totalEntries = 0;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (level != 0) return ERROR_INVALID_LEVEL;
    std::vector<std::u16string> groups;
    if (IsLocalSystem(user)) {
      groups.push_back(u"Administrators");
    } else {
      std::optional<cvsec::DirectoryUser> found = UserNamed(user);
      if (!found) return NERR_UserNotFound;
      groups = cvsec::DirectoryGroupsOfUser(*found);
    }
    return HandOutRecords(sizeof(LOCALGROUP_USERS_INFO_0), 0, groups.size(),
                          [&](PackedBlock& b, size_t at, size_t i) { PutText(b, at, groups[i]); }, prefMaxLength,
                          buffer, entriesRead, totalEntries);
  });
}

extern "C" NET_API_STATUS NetUserGetGroups(LPCWSTR server, LPCWSTR user, DWORD level, LPBYTE* buffer,
                                           DWORD prefMaxLength, LPDWORD entriesRead, LPDWORD totalEntries) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!user || !buffer || !entriesRead || !totalEntries) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *entriesRead = *totalEntries = 0;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (level != 0 && level != 1) return ERROR_INVALID_LEVEL;
    if (!UserNamed(user)) return NERR_UserNotFound;
    return EmptyList(buffer, entriesRead, totalEntries);
  });
}

extern "C" NET_API_STATUS NetGroupGetInfo(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!group || !buffer) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    return NERR_GroupNotFound;
  });
}
