// Where accounts come from: the machine's name service, or, for tests, an "accounts" file in the state root.
//
// File format, one record per line ('#' starts a comment line, blank lines are skipped):
//   user:<name>:<uid>:<primary gid>:<full name>:<password hash>
//   group:<name>:<gid>:<member>,<member>,...
// The password hash is kept as written (the last field, so it may itself hold ':').
#pragma once

#include <Base/Types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cvsec {

struct UserAccount {
  std::string name;
  uint32_t uid = 0;
  uint32_t gid = 0;  // primary group
  std::string fullName;
  std::string passwordHash;  // file accounts only
};

struct GroupAccount {
  std::string name;
  uint32_t gid = 0;
  std::vector<std::string> members;
};

class AccountStore {
 public:
  virtual ~AccountStore() = default;
  virtual std::optional<UserAccount> UserByName(const std::string& name) = 0;
  virtual std::optional<UserAccount> UserById(uint32_t uid) = 0;
  virtual std::optional<GroupAccount> GroupByName(const std::string& name) = 0;
  virtual std::optional<GroupAccount> GroupById(uint32_t gid) = 0;
  // The primary group first, then every other group that lists the user.
  virtual std::vector<uint32_t> GroupIdsOf(const UserAccount& user) = 0;
  // Every account, in the store's order (the name service's enumeration, or the file's).
  virtual std::vector<UserAccount> AllUsers() = 0;
  virtual std::vector<GroupAccount> AllGroups() = 0;
};

// The accounts of the current state root: its "accounts" file when present, else the machine's. Opened per call,
// since a test may switch roots between calls.
std::unique_ptr<AccountStore> OpenAccountStore();
// ERROR_SUCCESS, or the state root's error: the account calls of the API fail with it rather than guess a root.
DWORD AccountStoreStatus();
// The current state root's account file (which may not exist); empty when the state root is unusable: then only
// the machine's accounts are read (nothing is written).
std::string AccountFilePath();
// Whether the current state root has an account file (its password hashes then replace the system's check).
bool HasAccountFile();
std::unique_ptr<AccountStore> MakeSystemAccountStore();
std::unique_ptr<AccountStore> MakeFileAccountStore(const std::string& path);

}  // namespace cvsec
