#include "AccessToken.h"

#include <cstring>

namespace cvsec {

namespace {
bool Same(const SidBytes& a, const void* b) {
  const auto* p = static_cast<const uint8_t*>(b);
  return a.size() == 8u + 4u * p[1] && std::memcmp(a.data(), b, a.size()) == 0;
}
}  // namespace

std::vector<PrivilegeEntry> AccessToken::Privileges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return contents_.privileges;
}

std::vector<GroupEntry> AccessToken::Groups() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return contents_.groups;
}

std::shared_ptr<AccessToken> AccessToken::Duplicate(TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level) const {
  TokenContents copy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    copy = contents_;
  }
  return std::make_shared<AccessToken>(std::move(copy), type, level);
}

bool AccessToken::HasEnabledSid(const void* sid) const {
  if (Same(contents_.user, sid)) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const GroupEntry& g : contents_.groups) {
    if ((g.attributes & SE_GROUP_ENABLED) && Same(g.sid, sid)) return true;
  }
  return false;
}

}  // namespace cvsec
