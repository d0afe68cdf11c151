// What a token holds for an account: the user, Everyone, the account's own groups, Users, the logon's group
// (INTERACTIVE, NETWORK, BATCH or SERVICE), Authenticated Users, and Administrators for members of the configured
// group and for SYSTEM (uid 0); the owner of new objects is the user, the primary group the account's primary group.
#pragma once

#include "AccessToken.h"
#include "AccountStore.h"

namespace cvsec {

enum class LogonKind { None, Interactive, Network, Batch, Service };

// The logon kind of a LOGON32_LOGON_* value; nothing for others.
std::optional<LogonKind> LogonKindOf(DWORD logonType);
TokenContents ContentsForUser(AccountStore& store, const UserAccount& user, LogonKind logon);
// uid 0 is SYSTEM even when the store does not list it; nothing for another unknown uid.
std::optional<TokenContents> ContentsForUid(AccountStore& store, uid_t uid, LogonKind logon);
// The process's own token: its effective uid (an account the store does not know still gets its Unix SIDs).
std::shared_ptr<AccessToken> MakeProcessToken();

}  // namespace cvsec
