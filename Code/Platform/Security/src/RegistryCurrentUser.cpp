// HKEY_CURRENT_USER follows impersonation: the registry asks this area whose hive a thread's HKCU is. Installed
// when the area loads, so any registry call after that sees the thread's token.
#include "SidBytes.h"
#include "ThreadIdentity.h"

#include <Registry/CurrentUser.h>

namespace cvsec {

namespace {

bool ImpersonatedUserSid(std::string* sid) {
  const std::shared_ptr<AccessToken> token = ThreadImpersonation();
  if (!token) return false;
  *sid = SidTextUtf8(token->Identity().user.data());
  return true;
}

[[maybe_unused]] const bool kInstalled = (CvSetThreadUserSidFunction(&ImpersonatedUserSid), true);

}  // namespace

}  // namespace cvsec
