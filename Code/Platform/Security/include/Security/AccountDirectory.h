// The machine's accounts as the directory calls (NetAPI) present them: users with their full names and ids,
// groups with their members, and the two built-in groups every account belongs to or is named in (Users: every
// user; Administrators: the members of the configured group, and SYSTEM). Read from the same store as account
// lookups (the name service, or the state root's account file).
#pragma once

#include <Base/Export.h>

#include <Security/Sid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

CV_BEGIN_EXPORTS

namespace cvsec {

struct DirectoryUser {
  std::u16string name;
  std::u16string fullName;
  uint32_t uid = 0;
  uint32_t gid = 0;
};

struct DirectoryMember {
  std::vector<uint8_t> sid;
  SID_NAME_USE use = SidTypeUser;
  std::u16string domainAndName;  // "DOMAIN\name"
};

struct DirectoryGroup {
  std::u16string name;
  std::u16string comment;
  std::vector<uint8_t> sid;
  uint32_t gid = 0;  // 0 for the built-in groups
  bool builtin = false;
};

std::optional<DirectoryUser> FindDirectoryUser(std::u16string_view name);
// True when the account may log on now (not locked, not expired), as the account rules of a password logon
// judge it: for logons that prove the account otherwise (a client certificate mapped to it).
bool IsAccountUsable(std::u16string_view name);
// The same for the account of a Unix user ID: SYSTEM (uid 0) always, a uid the accounts do not know never.
bool IsAccountIdUsable(uint32_t uid);
// Ascending by name (ASCII case-insensitive).
std::vector<DirectoryUser> DirectoryUsers();
// The machine's groups and the built-in Administrators and Users, ascending by name.
std::vector<DirectoryGroup> DirectoryGroups();
std::optional<DirectoryGroup> FindDirectoryGroup(std::u16string_view name);
// Members of a group: those its entry lists and the users whose primary group it is (for the built-in groups:
// see above), ascending by name.
std::vector<DirectoryMember> DirectoryGroupMembers(const DirectoryGroup& group);
// The names of the groups user is in (its own groups, Users, and Administrators for members).
std::vector<std::u16string> DirectoryGroupsOfUser(const DirectoryUser& user);
// Null, empty, ".", "localhost" or any of the computer's names, with or without a leading "\\".
bool IsThisComputerName(std::u16string_view name);
// The account domain's name (the computer's NetBIOS name) and the workgroup's.
std::u16string AccountDomainName();
std::u16string DirectoryWorkgroup();

}  // namespace cvsec

CV_END_EXPORTS
