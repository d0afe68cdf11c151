// The privileges tokens carry here: their names and the platform's fixed LUID values. Administrators and SYSTEM
// hold the five the server needs (security, take ownership, backup, restore, impersonate: disabled until
// adjusted, impersonate enabled by default as on the platform); every token holds change-notify, enabled.
#pragma once

#include "AccessToken.h"

#include <string_view>
#include <vector>

namespace cvsec {

struct PrivilegeName {
  const char16_t* name;
  DWORD luid;
};

const PrivilegeName* FindPrivilegeByName(std::u16string_view name);  // case-insensitive
const PrivilegeName* FindPrivilegeByLuid(const LUID& luid);
std::vector<PrivilegeEntry> DefaultPrivileges(bool administrator);

}  // namespace cvsec
