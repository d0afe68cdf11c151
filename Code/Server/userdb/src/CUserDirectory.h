// The direct provider's view of users and groups: the machine's accounts (the platform's account directory) with
// what they do not carry kept in the provider's own database. One instance per configuration, shared by the
// process's provider objects; every call may come from any apartment thread.
#pragma once

#include "CUserStore.h"

#include <Security/AccountDirectory.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CUserDirectory {
 public:
  // Opens the database the connection text names: null or empty, the file "userdb/userdb.sqlite" under the state
  // root; "sqlite:" followed by a path, or a plain path, that file (a relative path under the state root's
  // "userdb" folder). A server connection text (a "postgresql://" address or "key=value" words) is refused with
  // ERROR_NOT_SUPPORTED: the server back end's client is not part of the provider yet.
  static HRESULT Configure(const char16_t* connection);
  // Lets go of the configured database (a later use configures the default again).
  static void Shutdown();
  // The configured directory; the default one when nothing was configured (a provider made before the set-up).
  static HRESULT Current(std::shared_ptr<CUserDirectory>* directory);

  // The numbers of the database's own groups start here, above every number of the machine's groups.
  static constexpr LONG kOwnGroupBase = 0x40000000;
  static bool IsOwnGroup(const cvsec::DirectoryGroup& group) { return group.gid >= kOwnGroupBase; }

  // The ids of the database's own users start here, above every id of the machine's accounts.
  static constexpr LONG kOwnUserBase = 0x40000000;
  static bool IsOwnUser(const cvsec::DirectoryUser& user) { return user.uid >= kOwnUserBase; }

  // The machine's users, then the database's own.
  std::vector<cvsec::DirectoryUser> Users();
  // A machine account by its name, else one of the database's own users (case ignored).
  std::optional<cvsec::DirectoryUser> FindUser(const std::u16string& name);
  // A new user of the database's own: a plain name (as for groups) no user is known by, as account name or
  // work-list name (ERROR_ALREADY_EXISTS otherwise).
  HRESULT CreateUser(const std::u16string& name, cvsec::DirectoryUser* user);
  // Deletes one of the database's own users with everything stored of it.
  HRESULT DeleteUser(const cvsec::DirectoryUser& user);
  // The machine's groups, then the database's own (with their descriptions as comments).
  std::vector<cvsec::DirectoryGroup> Groups();
  // A machine group by its name, else one of the database's own (case ignored).
  std::optional<cvsec::DirectoryGroup> FindGroup(const std::u16string& name);
  // The account names of a group's user members; NERR_GroupNotFound for an unknown group.
  HRESULT GroupMembers(const std::u16string& group, std::vector<std::u16string>* users);

  // The database's own groups. A name must be a plain name (no "\", no control characters) that no group holds
  // (case ignored): E_INVALIDARG or ERROR_ALREADY_EXISTS otherwise, with an error object saying so.
  HRESULT CreateGroup(const std::u16string& name, cvsec::DirectoryGroup* group);
  HRESULT GroupRecordOf(const cvsec::DirectoryGroup& group, GroupRecord* record);
  HRESULT WriteGroup(const GroupRecord& record);
  HRESULT DeleteGroup(const cvsec::DirectoryGroup& group);
  HRESULT SetMember(const cvsec::DirectoryGroup& group, const std::u16string& user, bool member);
  // The account a logon name stands for ("DOMAIN\name" of this computer's account domain, or a bare name, and
  // the server's own account "NT AUTHORITY\SYSTEM"); NERR_UserNotFound, with an error object naming it, for any
  // other.
  HRESULT ResolveAccount(const char16_t* logonName, cvsec::DirectoryUser* user);
  HRESULT Record(const std::u16string& account, UserRecord* record);
  // Stores the values and drops the caches' entries of the user, so that a lock takes effect at the next log-on.
  // ERROR_ALREADY_EXISTS, with an error object naming the owner, when one of the record's accounts belongs to
  // another user; nothing is stored then.
  HRESULT SetRecord(const std::u16string& account, const UserRecord& record);
  // The user (its key) one of whose accounts is name; empty when none.
  HRESULT AccountOwner(const std::u16string& name, std::u16string* owner);
  // The keys of the users whose manager is the given id.
  HRESULT Subordinates(LONG manager, std::vector<std::u16string>* users);
  // Whether name may become account's work-list name: no other user is known by it, as account name or work-list
  // name (ASCII case ignored). ERROR_ALREADY_EXISTS, with an error object naming the other user, when one is.
  HRESULT CheckNameFree(const std::u16string& account, const std::u16string& name);
  // The user's work-list name: the stored one, else the account name.
  HRESULT WorkListName(const std::u16string& account, std::u16string* name);

 private:
  explicit CUserDirectory(std::unique_ptr<CUserStore> store) : store_(std::move(store)) {}
  std::vector<GroupRecord> OwnGroups();
  HRESULT CheckGroupName(const std::u16string& name, LONG id);
  std::vector<cvsec::DirectoryUser> OwnUsers();

  std::mutex lock_;
  std::unique_ptr<CUserStore> store_;
};
