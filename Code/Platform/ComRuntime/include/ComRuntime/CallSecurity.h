// Call security: who called, and the blankets of calls.
//
// Within the process the client of a call is the calling thread's own identity when it made the call (its
// impersonation token, else the process token); in a call from another process (the remote layer) it is the
// caller's account. In a call from another apartment or process, CoImpersonateClient replaces whatever the
// serving thread impersonated; in a direct call the thread is its own client and keeps its identity.
// CoImpersonateClient makes the thread impersonate that identity, CoRevertToSelf ends it. Process security
// (CoInitializeSecurity) is accepted; without a security descriptor it opens the process's local-server socket to
// every account of this computer (their calls are told apart by the peer credentials), else the socket stays its
// owner's (descriptors are not evaluated). Proxy blankets are Marshal.h's (CoSetProxyBlanket,
// CoQueryProxyBlanket).
#pragma once

#include <Base/Export.h>

#include <Base/Errors.h>
#include <Com/StdRuntime.h>  // the authentication and impersonation levels

CV_BEGIN_EXPORTS

constexpr DWORD RPC_C_AUTHN_NONE = 0;
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHN_DEFAULT = 0xFFFFFFFF;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD RPC_C_AUTHZ_DEFAULT = 0xFFFFFFFF;
constexpr DWORD EOAC_NONE = 0;
constexpr DWORD EOAC_DYNAMIC_CLOAKING = 0x40;
#define COLE_DEFAULT_PRINCIPAL reinterpret_cast<OLECHAR*>(static_cast<intptr_t>(-1))
#define COLE_DEFAULT_AUTHINFO reinterpret_cast<void*>(static_cast<intptr_t>(-1))

using RPC_AUTHZ_HANDLE = void*;

extern "C" {
// Accepted once per process; a second call gives RPC_E_TOO_LATE.
HRESULT CoInitializeSecurity(void* securityDescriptor, LONG authServiceCount, void* authServices, void* reserved1,
                             DWORD authnLevel, DWORD impLevel, void* authList, DWORD capabilities, void* reserved3);
// The calling thread impersonates the client of the call it serves: within the process its own identity (see
// above); in a call from another process the caller's account, INTERACTIVE for a peer on this computer, NETWORK
// for a login from another computer (E_ACCESSDENIED when no account of this computer stands for the caller).
HRESULT CoImpersonateClient();
// Ends CoImpersonateClient's impersonation (S_OK also when there was none).
HRESULT CoRevertToSelf();
// The client's blanket: WINNT authentication at privacy level, impersonation level, and in *privileges the
// client's "DOMAIN\user" (valid on this thread until its next call here). Every output is optional;
// *serverPrincipalName, when asked, is null (no server principal within the process).
HRESULT CoQueryClientBlanket(DWORD* authnService, DWORD* authzService, OLECHAR** serverPrincipalName,
                             DWORD* authnLevel, DWORD* impLevel, RPC_AUTHZ_HANDLE* privileges, DWORD* capabilities);
}

// True once CoInitializeSecurity was called without a security descriptor: no access check, every caller may
// reach the process's class objects.
extern "C" BOOL CvCallsOpenToEveryAccount();

CV_END_EXPORTS
