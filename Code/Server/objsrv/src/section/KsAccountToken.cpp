#include "KsAccountToken.h"

#include <Security/AccountDirectory.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <string_view>

bool KsOpenAccountToken(const OLECHAR* account, HANDLE* token) {
  *token = nullptr;
  std::u16string_view name(account ? account : u"");
  const size_t slash = name.find(u'\\');
  if (slash != std::u16string_view::npos) {
    if (slash == 0 || !cvsec::IsThisComputerName(name.substr(0, slash))) return false;
    name.remove_prefix(slash + 1);
  }
  if (name.empty()) return false;
  const std::optional<cvsec::DirectoryUser> user = cvsec::FindDirectoryUser(name);
  HANDLE primary = nullptr;
  if (!user || !CvCreateTokenForUid(user->uid, LOGON32_LOGON_NETWORK, &primary)) return false;
  // Access checks take an impersonation token; identifying the account is all they need of it.
  const bool made = DuplicateToken(primary, SecurityIdentification, token) != FALSE;
  CloseHandle(primary);
  if (!made) *token = nullptr;
  return made;
}
