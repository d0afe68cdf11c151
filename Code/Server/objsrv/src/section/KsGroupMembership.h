// KsGroupMembership: the names under which role-based entries apply to one caller, and the process-wide cache
// of those names. Role-based entries (role assignments of an enclosure, the list-content entries of a folder)
// name the users and groups they apply to by internal name: a user name, a group as "<computer or domain>\<group>",
// or "*" for everybody. For one caller the names are: the user name, "*", then the caller's groups, taken from
// the directory (NetAPI: the domain's global groups when "BrowseForGlobalGroups" is set and a controller answers,
// then the computer's local groups) or, with "UseICSecurityGroups", from the outside user database.
//
// Cache: one entry per key ("domain\user" on the directory path, the user name on the user-database path),
// compared without regard to case; entries are refilled in place once older than "UserGroupCacheTimeout"
// minutes (0: never expire), after Touch, and once the computer's accounts changed (Security/AccountChanges.h:
// a user taken out of a group loses that group's entries at its next look-up, whatever the time-out); the cache
// never shrinks. Nothing is stored when a look-up fails.
//
// Threads: the cache is shared by every section of the process; it is read under a shared lock and changed under
// the exclusive lock. Settings are read once per process.
#pragma once

#include <Base/Types.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <vector>

class CKSError;
struct IKSInternalSection;
struct IKSEngineQuery;

class KsGroupMembership {
 public:
  // The names for a caller, in order: the user name, "*", then the groups. userName and logonName ("domain\user")
  // are both given or both null (null: the section's caller, its user name and logon name); one without the other
  // is E_UNEXPECTED. Directory errors as HRESULT_FROM_WIN32 (a user the directory does not know:
  // HRESULT_FROM_WIN32(NERR_UserNotFound), after an event-log entry naming the user). Failures are raised on error.
  static HRESULT NamesOf(CKSError& error, IKSInternalSection* section, const OLECHAR* userName,
                         const OLECHAR* logonName, std::vector<BStr>* names);
  // Replaces *query (an engine query, counted) by its members whose internal name is one of the caller's names
  // (NamesOf). On failure *query is left as it was. E_UNEXPECTED for a null query.
  static HRESULT RestrictQuery(CKSError& error, IKSInternalSection* section, const OLECHAR* userName,
                               const OLECHAR* logonName, IKSEngineQuery** query);
  // Every entry is looked up again on its next use (no effect while the time-out is 0).
  static void Touch();
  // Empties the cache and forgets the settings (tests).
  static void Reset();
  // Number of cache entries (tests and diagnostics).
  static size_t EntryCount();
};
