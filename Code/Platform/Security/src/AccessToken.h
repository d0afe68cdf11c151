// The object behind a token handle. Identity (user, owner, primary group, Unix ids, which groups) is fixed when the
// token is made; only the groups' and privileges' enabled state changes (AdjustTokenGroups, AdjustTokenPrivileges),
// under the token's lock, and every handle to the token sees the change, as on the platform. Duplicates are new
// objects with a copy.
#pragma once

#include "SidBytes.h"

#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <mutex>
#include <optional>
#include <vector>

namespace cvsec {

struct GroupEntry {
  SidBytes sid;
  DWORD attributes = 0;
};

struct PrivilegeEntry {
  LUID luid{};
  DWORD attributes = 0;
};

// The Unix identity file calls take while a root process impersonates the token.
struct UnixIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

struct TokenContents {
  SidBytes user;
  std::vector<GroupEntry> groups;
  SidBytes owner;
  SidBytes primaryGroup;
  std::vector<PrivilegeEntry> privileges;
  std::optional<UnixIdentity> unix;  // absent for identities with no Unix account
};

class AccessToken : public CvKernelObject {
 public:
  AccessToken(TokenContents contents, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level)
      : contents_(std::move(contents)), type_(type), level_(level) {}

  CvObjectType Type() const override { return CvObjectType::Token; }
  // The token as TokenRecord.h encodes it: tokens may be duplicated into another process.
  std::string TransferRecord() const override;

  TOKEN_TYPE TokenType() const { return type_; }
  SECURITY_IMPERSONATION_LEVEL Level() const { return level_; }
  // User, owner, primary group and Unix identity never change (read them freely); groups and privileges are read
  // through Groups() and Privileges(), under the lock.
  const TokenContents& Identity() const { return contents_; }
  std::vector<GroupEntry> Groups() const;
  std::vector<PrivilegeEntry> Privileges() const;
  // Change the attributes in one step under the lock: change(entries) returns ERROR_SUCCESS to keep its changes,
  // or an error that leaves the token as it was.
  template <typename Change>
  DWORD UpdateGroups(Change change) {
    return Update(contents_.groups, change);
  }
  template <typename Change>
  DWORD UpdatePrivileges(Change change) {
    return Update(contents_.privileges, change);
  }
  // A copy of this token, with its current privileges, as another type and level.
  std::shared_ptr<AccessToken> Duplicate(TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level) const;

  // The user or an enabled group is sid.
  bool HasEnabledSid(const void* sid) const;

 private:
  template <typename T, typename Change>
  DWORD Update(std::vector<T>& entries, Change change) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<T> copy = entries;
    const DWORD error = change(copy);
    if (error == 0) entries = std::move(copy);
    return error;
  }

  TokenContents contents_;  // groups and privileges guarded by mutex_; the rest fixed after construction
  const TOKEN_TYPE type_;
  const SECURITY_IMPERSONATION_LEVEL level_;
  mutable std::mutex mutex_;
};

}  // namespace cvsec
