#include "PrivilegeTable.h"

#include "WellKnownAccounts.h"

namespace cvsec {

namespace {
constexpr DWORD kSecurity = 8;
constexpr DWORD kTakeOwnership = 9;
constexpr DWORD kBackup = 17;
constexpr DWORD kRestore = 18;
constexpr DWORD kChangeNotify = 23;
constexpr DWORD kImpersonate = 29;

const PrivilegeName kPrivileges[] = {
    {u"SeSecurityPrivilege", kSecurity},         {u"SeTakeOwnershipPrivilege", kTakeOwnership},
    {u"SeBackupPrivilege", kBackup},             {u"SeRestorePrivilege", kRestore},
    {u"SeChangeNotifyPrivilege", kChangeNotify}, {u"SeImpersonatePrivilege", kImpersonate},
};

PrivilegeEntry Entry(DWORD luid, DWORD attributes) { return PrivilegeEntry{LUID{luid, 0}, attributes}; }
}  // namespace

const PrivilegeName* FindPrivilegeByName(std::u16string_view name) {
  for (const PrivilegeName& p : kPrivileges) {
    if (EqualsIgnoreCase(name, p.name)) return &p;
  }
  return nullptr;
}

const PrivilegeName* FindPrivilegeByLuid(const LUID& luid) {
  for (const PrivilegeName& p : kPrivileges) {
    if (luid.HighPart == 0 && luid.LowPart == p.luid) return &p;
  }
  return nullptr;
}

std::vector<PrivilegeEntry> DefaultPrivileges(bool administrator) {
  constexpr DWORD kOnByDefault = SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT;
  std::vector<PrivilegeEntry> result{Entry(kChangeNotify, kOnByDefault)};
  if (!administrator) return result;
  for (DWORD luid : {kSecurity, kTakeOwnership, kBackup, kRestore}) result.push_back(Entry(luid, 0));
  result.push_back(Entry(kImpersonate, kOnByDefault));
  return result;
}

}  // namespace cvsec
