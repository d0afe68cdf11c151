// The local group calls over the machine's groups and the two built-in ones.
#include "NetRecords.h"

#include <Security/AccountDirectory.h>

#include <cstddef>

using namespace cvdir;
using cvsec::PackedBlock;

static_assert(sizeof(LOCALGROUP_MEMBERS_INFO_2) == 24 && sizeof(LOCALGROUP_INFO_1) == 16, "x64 layout");

namespace {

void FillGroup(PackedBlock& b, size_t at, DWORD level, const cvsec::DirectoryGroup& group) {
  PutText(b, at + offsetof(LOCALGROUP_INFO_1, lgrpi1_name), group.name);
  if (level == 1) PutText(b, at + offsetof(LOCALGROUP_INFO_1, lgrpi1_comment), group.comment);
}

size_t GroupRecordSize(DWORD level) { return level == 0 ? sizeof(LOCALGROUP_INFO_0) : sizeof(LOCALGROUP_INFO_1); }

size_t MemberRecordSize(DWORD level) {
  switch (level) {
    case 0:
      return sizeof(LOCALGROUP_MEMBERS_INFO_0);
    case 1:
      return sizeof(LOCALGROUP_MEMBERS_INFO_1);
    case 2:
      return sizeof(LOCALGROUP_MEMBERS_INFO_2);
    default:
      return sizeof(LOCALGROUP_MEMBERS_INFO_3);
  }
}

void FillMember(PackedBlock& b, size_t at, DWORD level, const cvsec::DirectoryMember& member) {
  if (level == 3) {
    PutText(b, at, member.domainAndName);
    return;
  }
  b.AppendSid(at, member.sid);
  if (level == 0) return;
  b.Put<SID_NAME_USE>(at + offsetof(LOCALGROUP_MEMBERS_INFO_2, lgrmi2_sidusage), member.use);
  const std::u16string& text = member.domainAndName;
  PutText(b, at + offsetof(LOCALGROUP_MEMBERS_INFO_2, lgrmi2_domainandname),
          level == 2 ? text : text.substr(text.find(u'\\') + 1));
}

// Continues from *resume (when given) and leaves there the position after what was handed out (0: done).
NET_API_STATUS Resumable(size_t recordSize, size_t count, const FillRecord& fill, DWORD prefMaxLength,
                         LPBYTE* buffer, LPDWORD entriesRead, LPDWORD totalEntries, DWORD_PTR* resume) {
  const size_t first = resume ? *resume : 0;
  NET_API_STATUS status =
      HandOutRecords(recordSize, first, count, fill, prefMaxLength, buffer, entriesRead, totalEntries);
  if (resume) *resume = status == ERROR_MORE_DATA ? first + *entriesRead : 0;
  if (status == NERR_Success || status == ERROR_MORE_DATA) *totalEntries = static_cast<DWORD>(count);
  return status;
}

}  // namespace

extern "C" NET_API_STATUS NetLocalGroupEnum(LPCWSTR server, DWORD level, LPBYTE* buffer, DWORD prefMaxLength,
                                            LPDWORD entriesRead, LPDWORD totalEntries, DWORD_PTR* resumeHandle) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!buffer || !entriesRead || !totalEntries) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *entriesRead = *totalEntries = 0;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (level > 1) return ERROR_INVALID_LEVEL;
    const std::vector<cvsec::DirectoryGroup> groups = cvsec::DirectoryGroups();
    return Resumable(GroupRecordSize(level), groups.size(),
                     [&](PackedBlock& b, size_t at, size_t i) { FillGroup(b, at, level, groups[i]); }, prefMaxLength,
                     buffer, entriesRead, totalEntries, resumeHandle);
  });
}

extern "C" NET_API_STATUS NetLocalGroupGetInfo(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!group || !buffer) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (level > 1) return ERROR_INVALID_LEVEL;
    std::optional<cvsec::DirectoryGroup> found = cvsec::FindDirectoryGroup(group);
    if (!found) return NERR_GroupNotFound;
    return HandOutRecord(GroupRecordSize(level), [&](PackedBlock& b, size_t at, size_t) { FillGroup(b, at, level, *found); },
                         buffer);
  });
}

extern "C" NET_API_STATUS NetLocalGroupGetMembers(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer,
                                                  DWORD prefMaxLength, LPDWORD entriesRead, LPDWORD totalEntries,
                                                  DWORD_PTR* resumeHandle) {
  return GuardedNet([&]() -> NET_API_STATUS {
    if (!group || !buffer || !entriesRead || !totalEntries) return ERROR_INVALID_PARAMETER;
    *buffer = nullptr;
    *entriesRead = *totalEntries = 0;
    if (NET_API_STATUS status = CheckServer(server)) return status;
    if (level > 3) return ERROR_INVALID_LEVEL;
    std::optional<cvsec::DirectoryGroup> found = cvsec::FindDirectoryGroup(group);
    if (!found) return NERR_GroupNotFound;
    const std::vector<cvsec::DirectoryMember> members = cvsec::DirectoryGroupMembers(*found);
    return Resumable(MemberRecordSize(level), members.size(),
                     [&](PackedBlock& b, size_t at, size_t i) { FillMember(b, at, level, members[i]); },
                     prefMaxLength, buffer, entriesRead, totalEntries, resumeHandle);
  });
}
