// SIDs as owned byte strings, for the area's own code (tables, lookups, key file names).
#pragma once

#include <Security/Sid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cvsec {

using SidBytes = std::vector<uint8_t>;

SidBytes MakeSid(uint64_t authority, const std::vector<uint32_t>& subAuthorities);
// A copy of a SID the caller checked with IsValidSid.
SidBytes CopyOf(const void* sid);
uint64_t AuthorityOf(const void* sid);
uint32_t SubAuthorityOf(const void* sid, unsigned index);
// "S-1-5-18"; the SID must be valid.
std::u16string SidText(const void* sid);
std::string SidTextUtf8(const void* sid);
// "S-1-..." only (no aliases), each field decimal or "0x" hex, at least one sub-authority; nothing for malformed
// text.
std::optional<SidBytes> ParseSidText(std::u16string_view text);

SidBytes UnixUserSid(uint32_t uid);  // S-1-5-18 for uid 0
SidBytes UnixGroupSid(uint32_t gid);
// The uid or gid of S-1-22-1-<uid> / S-1-22-2-<gid> (kind SECURITY_UNIX_USER_RID or SECURITY_UNIX_GROUP_RID).
std::optional<uint32_t> UnixIdOf(const void* sid, uint32_t kind);

}  // namespace cvsec
