#include "TokenFactory.h"

#include "MachineSettings.h"
#include "PrivilegeTable.h"

#include <unistd.h>

#include <algorithm>

namespace cvsec {

namespace {

constexpr DWORD kEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

SidBytes NtSid(DWORD rid) { return MakeSid(5, {rid}); }
SidBytes BuiltinSid(DWORD rid) { return MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, rid}); }

std::optional<SidBytes> LogonGroup(LogonKind logon) {
  switch (logon) {
    case LogonKind::Interactive:
      return NtSid(SECURITY_INTERACTIVE_RID);
    case LogonKind::Network:
      return NtSid(SECURITY_NETWORK_RID);
    case LogonKind::Batch:
      return NtSid(SECURITY_BATCH_RID);
    case LogonKind::Service:
      return NtSid(SECURITY_SERVICE_RID);
    default:
      return std::nullopt;
  }
}

bool IsAdministrator(AccountStore& store, const std::vector<uint32_t>& gids) {
  std::optional<GroupAccount> admins = store.GroupByName(AdministratorsGroupName());
  return admins && std::find(gids.begin(), gids.end(), admins->gid) != gids.end();
}

TokenContents Build(const SidBytes& user, uid_t uid, gid_t gid, const std::vector<uint32_t>& gids, bool admin,
                    LogonKind logon) {
  TokenContents t;
  t.user = user;
  t.owner = user;
  t.primaryGroup = uid == 0 ? user : UnixGroupSid(gid);
  t.groups.push_back({MakeSid(1, {SECURITY_WORLD_RID}), kEnabled});
  // The account's own groups can be disabled (AdjustTokenGroups); the fixed ones cannot.
  for (uint32_t g : gids) t.groups.push_back({UnixGroupSid(g), kEnabled & ~SE_GROUP_MANDATORY});
  if (admin) t.groups.push_back({BuiltinSid(DOMAIN_ALIAS_RID_ADMINS), kEnabled | SE_GROUP_OWNER});
  t.groups.push_back({BuiltinSid(DOMAIN_ALIAS_RID_USERS), kEnabled});
  if (std::optional<SidBytes> group = LogonGroup(logon)) t.groups.push_back({*group, kEnabled});
  t.groups.push_back({NtSid(SECURITY_AUTHENTICATED_USER_RID), kEnabled});
  t.privileges = DefaultPrivileges(admin);
  t.unix = UnixIdentity{uid, gid, std::vector<gid_t>(gids.begin(), gids.end())};
  return t;
}

}  // namespace

std::optional<LogonKind> LogonKindOf(DWORD logonType) {
  switch (logonType) {
    case LOGON32_LOGON_INTERACTIVE:
      return LogonKind::Interactive;
    case LOGON32_LOGON_NETWORK:
      return LogonKind::Network;
    case LOGON32_LOGON_BATCH:
      return LogonKind::Batch;
    case LOGON32_LOGON_SERVICE:
      return LogonKind::Service;
    default:
      return std::nullopt;
  }
}

TokenContents ContentsForUser(AccountStore& store, const UserAccount& user, LogonKind logon) {
  const std::vector<uint32_t> gids = store.GroupIdsOf(user);
  const bool admin = user.uid == 0 || IsAdministrator(store, gids);
  return Build(UnixUserSid(user.uid), user.uid, user.gid, gids, admin, logon);
}

std::optional<TokenContents> ContentsForUid(AccountStore& store, uid_t uid, LogonKind logon) {
  if (std::optional<UserAccount> user = store.UserById(uid)) return ContentsForUser(store, *user, logon);
  if (uid == 0) return Build(UnixUserSid(0), 0, 0, {0}, true, logon);
  return std::nullopt;
}

std::shared_ptr<AccessToken> MakeProcessToken() {
  const uid_t uid = geteuid();
  std::unique_ptr<AccountStore> store = OpenAccountStore();
  const LogonKind logon = uid == 0 ? LogonKind::None : LogonKind::Interactive;
  std::optional<TokenContents> contents = ContentsForUid(*store, uid, logon);
  if (!contents) {
    const gid_t gid = getegid();
    contents = Build(UnixUserSid(uid), uid, gid, {gid}, false, logon);
  }
  return std::make_shared<AccessToken>(std::move(*contents), TokenPrimary, SecurityAnonymous);
}

}  // namespace cvsec
