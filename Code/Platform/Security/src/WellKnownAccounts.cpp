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
    // The other fixed accounts descriptor text names by alias.
    {u"S-1-3-1", u"CREATOR GROUP", u"", kGroup, u"CG"},
    {u"S-1-3-4", u"OWNER RIGHTS", u"", kGroup, u"OW"},
    {u"S-1-5-9", u"ENTERPRISE DOMAIN CONTROLLERS", u"NT AUTHORITY", kGroup, u"ED"},
    {u"S-1-5-10", u"SELF", u"NT AUTHORITY", kGroup, u"PS"},
    {u"S-1-5-12", u"RESTRICTED", u"NT AUTHORITY", kGroup, u"RC"},
    {u"S-1-5-33", u"WRITE RESTRICTED", u"NT AUTHORITY", kGroup, u"WR"},
    {u"S-1-5-32-547", u"Power Users", u"BUILTIN", SidTypeAlias, u"PU"},
    {u"S-1-5-32-548", u"Account Operators", u"BUILTIN", SidTypeAlias, u"AO"},
    {u"S-1-5-32-549", u"Server Operators", u"BUILTIN", SidTypeAlias, u"SO"},
    {u"S-1-5-32-550", u"Print Operators", u"BUILTIN", SidTypeAlias, u"PO"},
    {u"S-1-5-32-551", u"Backup Operators", u"BUILTIN", SidTypeAlias, u"BO"},
    {u"S-1-5-32-552", u"Replicator", u"BUILTIN", SidTypeAlias, u"RE"},
    {u"S-1-5-32-554", u"Pre-Windows 2000 Compatible Access", u"BUILTIN", SidTypeAlias, u"RU"},
    {u"S-1-5-32-555", u"Remote Desktop Users", u"BUILTIN", SidTypeAlias, u"RD"},
    {u"S-1-5-32-556", u"Network Configuration Operators", u"BUILTIN", SidTypeAlias, u"NO"},
    {u"S-1-5-32-558", u"Performance Monitor Users", u"BUILTIN", SidTypeAlias, u"MU"},
    {u"S-1-5-32-559", u"Performance Log Users", u"BUILTIN", SidTypeAlias, u"LU"},
    {u"S-1-5-32-568", u"IIS_IUSRS", u"BUILTIN", SidTypeAlias, u"IS"},
    {u"S-1-5-32-569", u"Cryptographic Operators", u"BUILTIN", SidTypeAlias, u"CY"},
    {u"S-1-5-32-573", u"Event Log Readers", u"BUILTIN", SidTypeAlias, u"ER"},
    {u"S-1-5-32-574", u"Certificate Service DCOM Access", u"BUILTIN", SidTypeAlias, u"CD"},
    {u"S-1-5-32-575", u"RDS Remote Access Servers", u"BUILTIN", SidTypeAlias, u"RA"},
    {u"S-1-5-32-576", u"RDS Endpoint Servers", u"BUILTIN", SidTypeAlias, u"ES"},
    {u"S-1-5-32-577", u"RDS Management Servers", u"BUILTIN", SidTypeAlias, u"MS"},
    {u"S-1-5-32-578", u"Hyper-V Administrators", u"BUILTIN", SidTypeAlias, u"HA"},
    {u"S-1-5-32-579", u"Access Control Assistance Operators", u"BUILTIN", SidTypeAlias, u"AA"},
    {u"S-1-5-32-580", u"Remote Management Users", u"BUILTIN", SidTypeAlias, u"RM"},
    {u"S-1-16-4096", u"Low Mandatory Level", u"Mandatory Label", SidTypeLabel, u"LW"},
    {u"S-1-16-8192", u"Medium Mandatory Level", u"Mandatory Label", SidTypeLabel, u"ME"},
    {u"S-1-16-12288", u"High Mandatory Level", u"Mandatory Label", SidTypeLabel, u"HI"},
    {u"S-1-16-16384", u"System Mandatory Level", u"Mandatory Label", SidTypeLabel, u"SI"},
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
  return EqualsIgnoreCase(domain, u"NT AUTHORITY") || EqualsIgnoreCase(domain, u"BUILTIN") ||
         EqualsIgnoreCase(domain, u"Mandatory Label");
}

}  // namespace cvsec
