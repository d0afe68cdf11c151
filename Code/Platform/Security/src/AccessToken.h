// The object behind a token handle. Identity (user, groups, owner, primary group, Unix ids) is fixed when the
// token is made; only the privileges' enabled state changes (AdjustTokenPrivileges), under the token's lock, and
// every handle to the token sees the change, as on the platform. Duplicates are new objects with a copy.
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

  TOKEN_TYPE TokenType() const { return type_; }
  SECURITY_IMPERSONATION_LEVEL Level() const { return level_; }
  // The identity never changes; privileges are read under the lock.
  const TokenContents& Identity() const { return contents_; }
  std::vector<PrivilegeEntry> Privileges() const;
  // Replaces the privileges' attributes (AdjustTokenPrivileges does the rules).
  void SetPrivileges(std::vector<PrivilegeEntry> privileges);
  // A copy of this token, with its current privileges, as another type and level.
  std::shared_ptr<AccessToken> Duplicate(TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level) const;

  // The user or an enabled group is sid.
  bool HasEnabledSid(const void* sid) const;

 private:
  TokenContents contents_;  // privileges guarded by mutex_; the rest fixed after construction
  const TOKEN_TYPE type_;
  const SECURITY_IMPERSONATION_LEVEL level_;
  mutable std::mutex mutex_;
};

}  // namespace cvsec
