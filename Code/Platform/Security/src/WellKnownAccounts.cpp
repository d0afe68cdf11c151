#include "WellKnownAccounts.h"

#include "SidBytes.h"

#include <iterator>

namespace cvsec {

namespace {
constexpr SID_NAME_USE kGroup = SidTypeWellKnownGroup;
const WellKnownAccount kAccounts[] = {
    {u"S-1-1-0", u"Everyone", u"", kGroup, u"WD"},
    {u"S-1-3-0", u"CREATOR OWNER", u"", kGroup, u"CO"},
    {u"S-1-5-2", u"NETWORK", u"NT AUTHORITY", kGroup, u"NU"},
    {u"S-1-5-3", u"BATCH", u"NT AUTHORITY", kGroup, u"BT"},
    {u"S-1-5-4", u"INTERACTIVE", u"NT AUTHORITY", kGroup, u"IU"},
    {u"S-1-5-6", u"SERVICE", u"NT AUTHORITY", kGroup, u"SU"},
    {u"S-1-5-7", u"ANONYMOUS LOGON", u"NT AUTHORITY", kGroup, u"AN"},
    {u"S-1-5-11", u"Authenticated Users", u"NT AUTHORITY", kGroup, u"AU"},
    {u"S-1-5-18", u"SYSTEM", u"NT AUTHORITY", kGroup, u"SY"},
    {u"S-1-5-19", u"LOCAL SERVICE", u"NT AUTHORITY", kGroup, u"LS"},
    {u"S-1-5-20", u"NETWORK SERVICE", u"NT AUTHORITY", kGroup, u"NS"},
    {u"S-1-5-32-544", u"Administrators", u"BUILTIN", SidTypeAlias, u"BA"},
    {u"S-1-5-32-545", u"Users", u"BUILTIN", SidTypeAlias, u"BU"},
    {u"S-1-5-32-546", u"Guests", u"BUILTIN", SidTypeAlias, u"BG"},
};

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }
}  // namespace

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

const WellKnownAccount* FindWellKnownBySid(const void* sid) {
  const std::u16string text = SidText(sid);
  for (const auto& a : kAccounts) {
    if (text == a.sid) return &a;
  }
  return nullptr;
}

const WellKnownAccount* FindWellKnownByName(const std::u16string_view* domain, std::u16string_view name) {
  for (const auto& a : kAccounts) {
    if (EqualsIgnoreCase(name, a.name) && (!domain || EqualsIgnoreCase(*domain, a.domain))) return &a;
  }
  return nullptr;
}

const WellKnownAccount* FindWellKnownByAlias(std::u16string_view alias) {
  for (const auto& a : kAccounts) {
    if (EqualsIgnoreCase(alias, a.alias)) return &a;
  }
  return nullptr;
}

bool IsWellKnownDomain(std::u16string_view domain) {
  return EqualsIgnoreCase(domain, u"NT AUTHORITY") || EqualsIgnoreCase(domain, u"BUILTIN");
}

}  // namespace cvsec
