// NetQueryDisplayInformation: pages of users (level 1) or groups (level 3) from an index.
#include "NetRecords.h"

#include <Security/AccountDirectory.h>

#include <algorithm>
#include <cstddef>

using namespace cvdir;
using cvsec::PackedBlock;

static_assert(sizeof(NET_DISPLAY_USER) == 40 && sizeof(NET_DISPLAY_GROUP) == 32, "x64 layout");

namespace {

constexpr DWORD kGroupAttributes = 0x7;  // mandatory, enabled by default, enabled

void FillUser(PackedBlock& b, size_t at, const cvsec::DirectoryUser& user, size_t index) {
  PutText(b, at + offsetof(NET_DISPLAY_USER, usri1_name), user.name);
  PutText(b, at + offsetof(NET_DISPLAY_USER, usri1_comment), u"");
  b.Put<DWORD>(at + offsetof(NET_DISPLAY_USER, usri1_flags), UF_SCRIPT | UF_NORMAL_ACCOUNT);
  PutText(b, at + offsetof(NET_DISPLAY_USER, usri1_full_name), user.fullName);
  b.Put<DWORD>(at + offsetof(NET_DISPLAY_USER, usri1_user_id), user.uid);
  b.Put<DWORD>(at + offsetof(NET_DISPLAY_USER, usri1_next_index), static_cast<DWORD>(index + 1));
}

void FillGroup(PackedBlock& b, size_t at, const cvsec::DirectoryGroup& group, size_t index) {
  PutText(b, at + offsetof(NET_DISPLAY_GROUP, grpi3_name), group.name);
  PutText(b, at + offsetof(NET_DISPLAY_GROUP, grpi3_comment), group.comment);
  b.Put<DWORD>(at + offsetof(NET_DISPLAY_GROUP, grpi3_group_id), group.gid);
  b.Put<DWORD>(at + offsetof(NET_DISPLAY_GROUP, grpi3_attributes), kGroupAttributes);
  b.Put<DWORD>(at + offsetof(NET_DISPLAY_GROUP, grpi3_next_index), static_cast<DWORD>(index + 1));
}

}  // namespace

extern "C" NET_API_STATUS NetQueryDisplayInformation(LPCWSTR server, DWORD level, DWORD index,
                                                     DWORD entriesRequested, DWORD prefMaxLength,
                                                     LPDWORD returnedCount, PVOID* buffer) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!returnedCount || !buffer) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *returnedCount = 0;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (level != 1 && level != 3) return ERROR_INVALID_LEVEL;
    const std::vector<cvsec::DirectoryUser> users = level == 1 ? cvsec::DirectoryUsers()
                                                                : std::vector<cvsec::DirectoryUser>();
    std::vector<cvsec::DirectoryGroup> groups;
    if (level == 3) {
      for (cvsec::DirectoryGroup& g : cvsec::DirectoryGroups()) {
        if (!g.builtin) groups.push_back(std::move(g));
      }
    }
    const size_t all = level == 1 ? users.size() : groups.size();
    const size_t end = std::min<size_t>(all, size_t{index} + std::max<DWORD>(entriesRequested, 1));
    DWORD total = 0;
    const FillRecord fill = [&](PackedBlock& b, size_t at, size_t i) {
      if (level == 1) {
        FillUser(b, at, users[i], i);
      } else {
        FillGroup(b, at, groups[i], i);
      }
    };
    NET_API_STATUS status = HandOutRecords(level == 1 ? sizeof(NET_DISPLAY_USER) : sizeof(NET_DISPLAY_GROUP), index,
                                           end, fill, prefMaxLength, reinterpret_cast<LPBYTE*>(buffer),
                                           returnedCount, &total);
    if (status != NERR_Success && status != ERROR_MORE_DATA) return status;
    return index + *returnedCount < all ? ERROR_MORE_DATA : NERR_Success;
  });
}
