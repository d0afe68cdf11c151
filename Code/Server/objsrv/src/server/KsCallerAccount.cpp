#include "KsCallerAccount.h"

#include "CKSError.h"
#include "CKSSidCache.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <ComRuntime/CallSecurity.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <vector>

namespace {

constexpr size_t kMaxAccountLength = 255;
constexpr DWORD kLookupBuffer = 1024;

// Well-known SIDs that stand for an account a service runs under: local system, local service, network service.
bool IsServiceAccount(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return false;
  const std::u16string value(text);
  LocalFree(text);
  return value == u"S-1-5-18" || value == u"S-1-5-19" || value == u"S-1-5-20";
}

// The thread's token, opened for access: its own impersonation, else the client's through COM impersonation
// (reverted at once).
HRESULT OpenCallerToken(DWORD access, HANDLE* token) {
  if (OpenThreadToken(GetCurrentThread(), access, TRUE, token)) return S_OK;
  if (GetLastError() != ERROR_NO_TOKEN) return HResultFromLastError();
  const HRESULT impersonated = CoImpersonateClient();
  if (FAILED(impersonated)) return E_ACCESSDENIED;  // never fall back to the server's own identity
  const HRESULT hr = OpenThreadToken(GetCurrentThread(), access, TRUE, token) ? S_OK : E_ACCESSDENIED;
  CoRevertToSelf();
  return hr;
}

HRESULT AccountOfToken(HANDLE token, BStr& account) {
  DWORD needed = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  if (needed == 0) return HResultFromLastError();
  std::vector<BYTE> buffer(needed);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed)) return HResultFromLastError();
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  OLECHAR name[kLookupBuffer];
  OLECHAR domain[kLookupBuffer];
  DWORD nameSize = kLookupBuffer;
  DWORD domainSize = kLookupBuffer;
  SID_NAME_USE use = SidTypeUnknown;
  if (!KsLookupAccountSid(sid, name, &nameSize, domain, &domainSize, &use)) return HResultFromLastError();
  const bool accepted = use == SidTypeUser || (use == SidTypeWellKnownGroup && IsServiceAccount(sid));
  if (!accepted) return E_ACCESSDENIED;
  const std::u16string text = std::u16string(domain) + u"\\" + name;
  if (text.size() > kMaxAccountLength) return E_UNEXPECTED;
  account = BStr(text);
  return account.Get() ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT KsGetCallerAccountName(CKSError* error, BStr& account) {
  account = BStr();
  HANDLE token = nullptr;
  HRESULT hr = OpenCallerToken(TOKEN_QUERY, &token);
  if (FAILED(hr)) {
    if (error) error->Raise(hr);
    return hr;
  }
  hr = KsGetTokenAccountName(error, token, account);
  CloseHandle(token);
  return hr;
}

HRESULT KsOpenCallerToken(HANDLE* token) {
  *token = nullptr;
  return OpenCallerToken(TOKEN_QUERY | TOKEN_DUPLICATE, token);
}

HRESULT KsGetTokenAccountName(CKSError* error, HANDLE token, BStr& account) {
  account = BStr();
  const HRESULT hr = AccountOfToken(token, account);
  if (FAILED(hr) && error) error->Raise(hr);
  return hr;
}
