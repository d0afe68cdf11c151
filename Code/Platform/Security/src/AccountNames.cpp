#include "AccountNames.h"

#include "MachineSettings.h"
#include "WellKnownAccounts.h"

#include <Base/Utf.h>

namespace cvsec {

namespace {

AccountName FromWellKnown(const WellKnownAccount& known) {
  return AccountName{*ParseSidText(known.sid), known.name, known.domain, known.use};
}

AccountName FromGroup(const GroupAccount& group) {
  return AccountName{UnixGroupSid(group.gid), Utf8ToWide(group.name), ComputerNameOf(ComputerNameNetBIOS),
                     SidTypeAlias};
}

std::optional<AccountName> FromStore(AccountStore& store, std::u16string_view name) {
  const std::string utf8 = WideToUtf8(name);
  if (std::optional<UserAccount> user = store.UserByName(utf8)) return NameOfUser(*user);
  if (std::optional<GroupAccount> group = store.GroupByName(utf8)) return FromGroup(*group);
  return std::nullopt;
}

}  // namespace

AccountName AccountDomain() {
  const std::u16string computer = ComputerNameOf(ComputerNameNetBIOS);
  return AccountName{MakeSid(22, {SECURITY_UNIX_USER_RID}), computer, computer, SidTypeDomain};
}

AccountName NameOfUser(const UserAccount& user) {
  if (user.uid == 0) return FromWellKnown(*FindWellKnownByName(nullptr, u"SYSTEM"));
  return AccountName{UnixUserSid(user.uid), Utf8ToWide(user.name), ComputerNameOf(ComputerNameNetBIOS),
                     SidTypeUser};
}

std::optional<AccountName> NameOfSid(AccountStore& store, const void* sid) {
  if (const WellKnownAccount* known = FindWellKnownBySid(sid)) return FromWellKnown(*known);
  AccountName domain = AccountDomain();
  if (CopyOf(sid) == domain.sid) return domain;
  if (std::optional<uint32_t> uid = UnixIdOf(sid, SECURITY_UNIX_USER_RID)) {
    if (std::optional<UserAccount> user = store.UserById(*uid)) return NameOfUser(*user);
  } else if (std::optional<uint32_t> gid = UnixIdOf(sid, SECURITY_UNIX_GROUP_RID)) {
    if (std::optional<GroupAccount> group = store.GroupById(*gid)) return FromGroup(*group);
  }
  return std::nullopt;
}

std::optional<AccountName> SidOfName(AccountStore& store, std::u16string_view accountName) {
  const size_t slash = accountName.find(u'\\');
  if (slash == std::u16string_view::npos) {
    if (const WellKnownAccount* known = FindWellKnownByName(nullptr, accountName)) return FromWellKnown(*known);
    if (accountName.empty() || EqualsIgnoreCase(accountName, ComputerNameOf(ComputerNameNetBIOS))) {
      return AccountDomain();
    }
    return FromStore(store, accountName);
  }
  const std::u16string_view domain = accountName.substr(0, slash);
  const std::u16string_view name = accountName.substr(slash + 1);
  if (const WellKnownAccount* known = FindWellKnownByName(&domain, name)) return FromWellKnown(*known);
  if (domain.empty() || IsWellKnownDomain(domain) || name.empty() || !IsThisComputerName(domain)) {
    return std::nullopt;
  }
  return FromStore(store, name);
}

}  // namespace cvsec
