// Call security within one process, over the security area's tokens (see ComRuntime/CallSecurity.h).
#include "ApartmentState.h"
#include "CvCallerLogon.h"

#include <ComRuntime/CallSecurity.h>
#include <ComRuntime/RemoteHooks.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <atomic>
#include <string>

namespace {

std::atomic<bool> g_securityInitialized{false};
std::atomic<bool> g_openToEveryAccount{false};

// The text CoQueryClientBlanket hands out; the platform's stays valid for the call, this one until the thread asks
// again.
thread_local std::u16string t_clientName;

HRESULT ClientName(std::u16string* name) {
  ULONG size = 0;
  GetUserNameExW(NameSamCompatible, nullptr, &size);
  if (GetLastError() != ERROR_MORE_DATA) return HResultFromLastError();
  name->assign(size, u'\0');
  if (!GetUserNameExW(NameSamCompatible, name->data(), &size)) return HResultFromLastError();
  name->resize(size);
  return S_OK;
}

// The thread impersonates the caller of the call from another process it serves: that account's token, with
// INTERACTIVE for a peer on this computer and NETWORK for an account logged on from another one. A caller no
// account of this computer stands for is refused. A connection's caller impersonates the token kept for the
// connection (CvCallerLogon), made by its first impersonation and again after the machine's accounts changed.
HRESULT ImpersonateRemoteCaller(const CvCallerIdentity& caller) {
  if (caller.logon) return caller.logon->Impersonate(caller.uid, caller.logonType);
  HANDLE token = nullptr;
  if (!CvCreateTokenForUid(caller.uid, caller.logonType, &token)) return E_ACCESSDENIED;
  const BOOL impersonating = ImpersonateLoggedOnUser(token);
  const HRESULT hr = impersonating ? S_OK : HResultFromLastError();
  CloseHandle(token);
  return hr;
}

// The thread impersonates the caller of the call from another apartment of this process it serves: the
// caller's impersonation when it made the call, else the process's identity. What the thread impersonated before
// is replaced, as the platform replaces it.
HRESULT ImpersonateCallingThread(HANDLE callerToken) {
  if (callerToken) return SetThreadToken(nullptr, callerToken) ? S_OK : HResultFromLastError();
  if (!RevertToSelf()) return HResultFromLastError();
  return ImpersonateSelf(SecurityImpersonation) ? S_OK : HResultFromLastError();
}

// The thread impersonates the client of the call it serves: true when it serves one (*hr the outcome); false
// outside calls from another apartment or process.
bool ImpersonateServedCaller(HRESULT* hr) {
  CvCallerIdentity caller;
  HANDLE callerToken = nullptr;
  if (CvCurrentRemoteCaller(&caller)) {
    *hr = ImpersonateRemoteCaller(caller);
  } else if (CvServingCallFromAnotherApartment(&callerToken)) {
    *hr = ImpersonateCallingThread(callerToken);
  } else {
    return false;
  }
  return true;
}

// The caller's "DOMAIN\\user": the caller of the call from another process or apartment the thread serves, else
// the thread's own identity (a direct call's caller). The thread's token is as it was afterwards.
HRESULT CallerName(std::u16string* name) {
  HANDLE before = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, &before) &&
      GetLastError() != ERROR_NO_TOKEN)
    return HResultFromLastError();
  HRESULT hr = S_OK;
  if (!ImpersonateServedCaller(&hr)) {
    if (before) CloseHandle(before);
    return ClientName(name);
  }
  if (SUCCEEDED(hr)) hr = ClientName(name);
  const BOOL restored = SetThreadToken(nullptr, before);
  if (before) CloseHandle(before);
  if (!restored && SUCCEEDED(hr)) hr = HResultFromLastError();
  return hr;
}

}  // namespace

extern "C" HRESULT CoInitializeSecurity(void* securityDescriptor, LONG authServiceCount, void* authServices,
                                        void* reserved1, DWORD authnLevel, DWORD impLevel, void* authList,
                                        DWORD capabilities, void* reserved3) {
  if (authServiceCount < -1 || (authServiceCount > 0 && !authServices)) return E_INVALIDARG;
  if (g_securityInitialized.exchange(true)) return RPC_E_TOO_LATE;
  g_openToEveryAccount = securityDescriptor == nullptr;
  return S_OK;
}

extern "C" BOOL CvCallsOpenToEveryAccount() { return g_openToEveryAccount ? TRUE : FALSE; }

extern "C" HRESULT CoImpersonateClient() {
  HRESULT hr = S_OK;
  if (ImpersonateServedCaller(&hr)) return hr;
  // A direct call: the caller is this thread, already its own client.
  HANDLE own = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &own)) {  // already the client's identity
    CloseHandle(own);
    return S_OK;
  }
  if (GetLastError() != ERROR_NO_TOKEN) return HResultFromLastError();
  return ImpersonateSelf(SecurityImpersonation) ? S_OK : HResultFromLastError();
}

extern "C" HRESULT CoRevertToSelf() { return RevertToSelf() ? S_OK : HResultFromLastError(); }

extern "C" HRESULT CoQueryClientBlanket(DWORD* authnService, DWORD* authzService, OLECHAR** serverPrincipalName,
                                        DWORD* authnLevel, DWORD* impLevel, RPC_AUTHZ_HANDLE* privileges,
                                        DWORD* capabilities) {
  if (privileges) {
    if (HRESULT hr = CallerName(&t_clientName); FAILED(hr)) return hr;
    *privileges = t_clientName.data();
  }
  if (authnService) *authnService = RPC_C_AUTHN_WINNT;
  if (authzService) *authzService = RPC_C_AUTHZ_NONE;
  if (serverPrincipalName) *serverPrincipalName = nullptr;
  if (authnLevel) *authnLevel = RPC_C_AUTHN_LEVEL_PKT_PRIVACY;
  if (impLevel) *impLevel = RPC_C_IMP_LEVEL_IMPERSONATE;
  if (capabilities) *capabilities = EOAC_NONE;
  return S_OK;
}
