#include "KsServerAccountCaller.h"

#include <ComRuntime/CallSecurity.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

namespace edm {

bool KsServerAccountCaller::UserOf(HANDLE token, std::vector<unsigned char>* sid) {
  DWORD needed = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<unsigned char> buffer(needed);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed)) return false;
  PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const DWORD length = GetLengthSid(user);
  const auto* bytes = static_cast<const unsigned char*>(user);
  sid->assign(bytes, bytes + length);
  return true;
}

HRESULT KsServerAccountCaller::Check() {
  if (FAILED(CoImpersonateClient())) return E_ACCESSDENIED;
  HANDLE callerToken = nullptr;
  const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &callerToken) != FALSE;
  CoRevertToSelf();
  if (!opened) return E_ACCESSDENIED;
  std::vector<unsigned char> caller, own;
  const bool callerKnown = UserOf(callerToken, &caller);
  CloseHandle(callerToken);
  HANDLE ownToken = nullptr;
  if (!callerKnown || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &ownToken)) return E_ACCESSDENIED;
  const bool ownKnown = UserOf(ownToken, &own);
  CloseHandle(ownToken);
  return ownKnown && caller == own ? S_OK : E_ACCESSDENIED;
}

}  // namespace edm
