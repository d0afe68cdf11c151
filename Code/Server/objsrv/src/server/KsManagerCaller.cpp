// The administrator check shared by the server object and the data store object.
#include "KsManagerCaller.h"

#include "CKSError.h"
#include "CKSSecurity.h"
#include "KsCallerAccount.h"
#include "KsVaultDescriptors.h"

#include <Security/Accounts.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <string>
#include <vector>

// Whether sid is the account the server process runs under: a call made in process by the server itself (or
// by a client holding the server's own account, which owns the server's files anyway).
bool KsIsServerOwnAccount(PSID sid) {
  std::vector<BYTE> own = KsProcessAccountSid();
  return sid && !own.empty() && EqualSid(own.data(), sid);
}

HRESULT KsCheckManagerCaller(CKSError& error) {
  BStr account;
  const HRESULT hr = KsGetCallerAccountName(&error, account);
  if (FAILED(hr)) return error.Raise(E_ACCESSDENIED);
  const std::u16string text(account.View());
  const size_t slash = text.rfind(u'\\');
  const std::u16string domain = slash == std::u16string::npos ? std::u16string() : text.substr(0, slash);
  const std::u16string user = slash == std::u16string::npos ? text : text.substr(slash + 1);
  BYTE sid[SECURITY_MAX_SID_SIZE] = {};
  DWORD sidSize = sizeof sid;
  OLECHAR found[256] = {};
  DWORD foundSize = 256;
  SID_NAME_USE use{};
  const bool known = LookupAccountNameW(nullptr, text.c_str(), sid, &sidSize, found, &foundSize, &use) != FALSE;
  if (!(known && KsIsServerOwnAccount(sid)) &&
      !KsIsManagerAccount(domain.c_str(), user.c_str(), known ? sid : nullptr, true, KsManagerKey::Server)) {
    return error.Raise(E_ACCESSDENIED);
  }
  return S_OK;
}
