// The fixed accounts every machine has: their SIDs, names, domains, kinds and two-letter aliases.
#pragma once

#include <Security/Sid.h>

#include <string_view>

namespace cvsec {

struct WellKnownAccount {
  const char16_t* sid;
  const char16_t* name;
  const char16_t* domain;  // "" for Everyone and CREATOR OWNER
  SID_NAME_USE use;
  const char16_t* alias;  // as in descriptor text ("WD", "SY", ...)
};

const WellKnownAccount* FindWellKnownBySid(const void* sid);
// Case-insensitive. domain null: any domain.
const WellKnownAccount* FindWellKnownByName(const std::u16string_view* domain, std::u16string_view name);
const WellKnownAccount* FindWellKnownByAlias(std::u16string_view alias);
bool IsWellKnownDomain(std::u16string_view domain);
// ASCII case-insensitive equality, which is what account and computer names need here.
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace cvsec
