// The directory's view of the account store (see Security/AccountDirectory.h).
#include "AccountNames.h"
#include "MachineSettings.h"
#include "PamCheck.h"
#include "WellKnownAccounts.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Security/AccountDirectory.h>

#include <algorithm>

namespace cvsec {

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool NameLess(std::u16string_view a, std::u16string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return Upper(x) < Upper(y); });
}

DirectoryUser FromUser(const UserAccount& user) {
  return DirectoryUser{Utf8ToWide(user.name), Utf8ToWide(user.fullName), user.uid, user.gid};
}

DirectoryGroup Builtin(DWORD rid, const char16_t* name, const char16_t* comment) {
  return DirectoryGroup{name, comment, MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, rid}), 0, true};
}

DirectoryMember MemberOf(const UserAccount& user) {
  AccountName name = NameOfUser(user);
  return DirectoryMember{name.sid, name.use, name.domain + u"\\" + name.name};
}

bool IsAdministrator(AccountStore& store, const UserAccount& user) {
  if (user.uid == 0) return true;
  std::optional<GroupAccount> admins = store.GroupByName(AdministratorsGroupName());
  if (!admins) return false;
  const std::vector<uint32_t> gids = store.GroupIdsOf(user);
  return std::find(gids.begin(), gids.end(), admins->gid) != gids.end();
}

// The account rules of a password logon: the account file's lock ('!' before the hash), or the system's through PAM.
bool MayLogOn(const UserAccount& account) {
  if (HasAccountFile()) return account.passwordHash.empty() || account.passwordHash[0] != '!';
  return CheckAccountWithPam(account.name) == ERROR_SUCCESS;
}

bool InGroup(const UserAccount& user, const GroupAccount& group) {
  return user.gid == group.gid || std::find(group.members.begin(), group.members.end(), user.name) !=
                                      group.members.end();
}

}  // namespace

std::optional<DirectoryUser> FindDirectoryUser(std::u16string_view name) {
  std::optional<UserAccount> user = OpenAccountStore()->UserByName(WideToUtf8(name));
  if (!user) return std::nullopt;
  return FromUser(*user);
}

bool IsAccountUsable(std::u16string_view name) {
  std::optional<UserAccount> account = OpenAccountStore()->UserByName(WideToUtf8(name));
  return account && MayLogOn(*account);
}

bool IsAccountIdUsable(uint32_t uid) {
  if (uid == 0) return true;
  std::optional<UserAccount> account = OpenAccountStore()->UserById(uid);
  return account && MayLogOn(*account);
}

std::vector<DirectoryUser> DirectoryUsers() {
  std::vector<DirectoryUser> users;
  for (const UserAccount& u : OpenAccountStore()->AllUsers()) users.push_back(FromUser(u));
  std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) { return NameLess(a.name, b.name); });
  return users;
}

std::vector<DirectoryGroup> DirectoryGroups() {
  std::vector<DirectoryGroup> groups{
      Builtin(DOMAIN_ALIAS_RID_ADMINS, u"Administrators", u"Administrators have complete access to the computer"),
      Builtin(DOMAIN_ALIAS_RID_USERS, u"Users", u"Users of the computer")};
  for (const GroupAccount& g : OpenAccountStore()->AllGroups()) {
    groups.push_back(DirectoryGroup{Utf8ToWide(g.name), u"", UnixGroupSid(g.gid), g.gid, false});
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return NameLess(a.name, b.name); });
  return groups;
}

std::optional<DirectoryGroup> FindDirectoryGroup(std::u16string_view name) {
  for (DirectoryGroup& g : DirectoryGroups()) {
    if (EqualsIgnoreCase(g.name, name)) return std::move(g);
  }
  return std::nullopt;
}

std::vector<DirectoryMember> DirectoryGroupMembers(const DirectoryGroup& group) {
  std::unique_ptr<AccountStore> store = OpenAccountStore();
  std::optional<GroupAccount> account = group.builtin ? std::nullopt : store->GroupById(group.gid);
  std::vector<DirectoryMember> members;
  for (const UserAccount& user : store->AllUsers()) {
    const bool member = !group.builtin ? account && InGroup(user, *account)
                        : group.name == u"Users" ? true
                                                 : IsAdministrator(*store, user);
    if (member) members.push_back(MemberOf(user));
  }
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return NameLess(a.domainAndName, b.domainAndName); });
  return members;
}

std::vector<std::u16string> DirectoryGroupsOfUser(const DirectoryUser& user) {
  std::unique_ptr<AccountStore> store = OpenAccountStore();
  std::optional<UserAccount> account = store->UserByName(WideToUtf8(user.name));
  if (!account) return {};
  std::vector<std::u16string> names;
  for (uint32_t gid : store->GroupIdsOf(*account)) {
    if (std::optional<GroupAccount> g = store->GroupById(gid)) names.push_back(Utf8ToWide(g->name));
  }
  names.push_back(u"Users");
  if (IsAdministrator(*store, *account)) names.push_back(u"Administrators");
  std::stable_sort(names.begin(), names.end(), NameLess);
  return names;
}

std::u16string AccountDomainName() { return ComputerNameOf(ComputerNameNetBIOS); }
std::u16string DirectoryWorkgroup() { return WorkgroupName(); }

}  // namespace cvsec
