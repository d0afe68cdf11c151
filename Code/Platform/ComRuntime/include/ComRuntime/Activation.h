// Activation: finding a class object by CLSID and making instances, class objects registered by the running
// process, unloading idle in-process servers, and ProgIDs.
//
// Where a class object comes from, in this order:
//   1. an INPROC_SERVER registration with REGCLS_MULTI_SEPARATE made in the calling apartment;
//   2. a registration of this process for one of the requested contexts (INPROC_SERVER; LOCAL_SERVER once
//      resumed; a LOCAL_SERVER registration with REGCLS_MULTIPLEUSE also serves INPROC_SERVER requests);
//   3. INPROC_SERVER: the module named by HKCR\CLSID\{clsid}\InprocServer32 (default value, REG_SZ or
//      REG_EXPAND_SZ), loaded with LoadLibraryExW and asked through its DllGetClassObject. Its "ThreadingModel"
//      value (Apartment, Free, Both, absent) decides the apartment the class object lives in; a caller in another
//      apartment receives a proxy.
// Anything else is REGDB_E_CLASSNOTREG. Starting local servers and remote activation come with remote calls.
//
// All functions are safe from any thread that joined an apartment (or while the MTA exists); otherwise they give
// CO_E_NOTINITIALIZED. Out pointers are null on failure; interfaces handed out belong to the caller.
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>
#include <Base/Guid.h>

CV_BEGIN_EXPORTS

struct IUnknown;
struct MULTI_QI;

// Class contexts.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                             CLSCTX_REMOTE_SERVER;

// CoRegisterClassObject flags.
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
constexpr DWORD REGCLS_SUSPENDED = 4;

// Credentials for remote activation; carried to the remote-call layer, unused for local activation.
struct COAUTHIDENTITY {
  USHORT* User;
  ULONG UserLength;
  USHORT* Domain;
  ULONG DomainLength;
  USHORT* Password;
  ULONG PasswordLength;
  ULONG Flags;
};
constexpr ULONG SEC_WINNT_AUTH_IDENTITY_ANSI = 1;
constexpr ULONG SEC_WINNT_AUTH_IDENTITY_UNICODE = 2;

struct COAUTHINFO {
  DWORD dwAuthnSvc;
  DWORD dwAuthzSvc;
  LPWSTR pwszServerPrincName;
  DWORD dwAuthnLevel;
  DWORD dwImpersonationLevel;
  COAUTHIDENTITY* pAuthIdentityData;
  DWORD dwCapabilities;
};

// The computer to activate on. A null pointer, a null or empty name, or a name of this computer (its NetBIOS
// name, host name, full DNS name, "localhost", ".", each with or without a leading "\\") is local activation.
struct COSERVERINFO {
  DWORD dwReserved1;
  LPWSTR pwszName;
  COAUTHINFO* pAuthInfo;
  DWORD dwReserved2;
};

extern "C" {

// The class object of rclsid for the contexts in dwClsContext, handed out as riid. E_INVALIDARG for a null ppv
// or no server context; REGDB_E_CLASSNOTREG when nothing is registered for the contexts; CO_E_DLLNOTFOUND when
// the registered module is missing; CO_E_ERRORINDLL when it cannot be loaded or lacks DllGetClassObject; the
// module's own failure as it is; HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) for another computer.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                         LPVOID* ppv);
// CoGetClassObject + IClassFactory::CreateInstance. pUnkOuter reaches the factory only when the object is made
// in the caller's apartment and riid is IUnknown; otherwise CLASS_E_NOAGGREGATION (before anything is made).
// E_POINTER for a null ppv; otherwise CoGetClassObject's failures, and the factory's results unchanged.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// Makes one object and asks it for each entry's interface: every entry gets its own pItf and hr. S_OK when all
// were answered, CO_S_NOTALLINTERFACES when some, E_NOINTERFACE when none; a creation failure is returned and
// given to every entry. E_INVALIDARG for dwCount 0 or a null array.
HRESULT CoCreateInstanceEx(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                           DWORD dwCount, MULTI_QI* pResults);

// Registers a class object of this process (a reference is kept until CoRevokeClassObject). *lpdwRegister gets
// a cookie (1, 2, ... never reused). LOCAL_SERVER registrations made with REGCLS_SUSPENDED serve nothing until
// CoResumeClassObjects. E_INVALIDARG for null arguments or no context; CO_E_NOTINITIALIZED outside apartments.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister);
// Removes the registration and releases its class object. CO_E_OBJNOTREG for an unknown cookie,
// RPC_E_WRONG_THREAD (nothing revoked) when the caller is not in the registering apartment. An in-process
// registration made by an STA serves that apartment only, and ends with it.
HRESULT CoRevokeClassObject(DWORD dwRegister);
// The proxy/stub class of an interface: CoRegisterPSClsid records one for this process (S_OK); CoGetPSClsid
// answers it, else HKCR\Interface\{iid}\ProxyStubClsid32, else REGDB_E_IIDNOTREG (*pClsid CLSID_NULL).
// CO_E_NOTINITIALIZED outside apartments; E_INVALIDARG for a null out pointer.
HRESULT CoRegisterPSClsid(REFIID riid, REFCLSID rclsid);
HRESULT CoGetPSClsid(REFIID riid, CLSID* pClsid);
// Makes clsidNew emulate clsidOld (HKCR\CLSID\{old}\TreatAs); CLSID_NULL or clsidOld itself removes the
// emulation. REGDB_E_CLASSNOTREG when clsidOld has no key, REGDB_E_WRITEREGDB when the registry refuses.
// Activation of clsidOld through the registry creates clsidNew.
HRESULT CoTreatAsClass(REFCLSID clsidOld, REFCLSID clsidNew);
// *pClsidNew = the emulating class (S_OK), or clsidOld itself (S_FALSE) when none is set; CO_E_CLASSSTRING
// for a malformed value.
HRESULT CoGetTreatAsClass(REFCLSID clsidOld, LPCLSID pClsidNew);
// Lets every LOCAL_SERVER registration serve (all at once) / stops them serving. S_OK.
HRESULT CoResumeClassObjects();
HRESULT CoSuspendClassObjects();
// The server process count: each returns the count after the change. When CoReleaseServerProcess brings it to
// 0 the LOCAL_SERVER registrations are suspended. It does not go below 0.
ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();

// Unloads every in-process server loaded by activation whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();
void CoFreeUnusedLibrariesEx(DWORD dwUnloadDelay, DWORD dwReserved);

// HKCR\<ProgID>\CLSID, else the CLSID of the ProgID named by HKCR\<ProgID>\CurVer (followed once).
// CO_E_CLASSSTRING for malformed or unknown text, E_INVALIDARG for null arguments. *lpclsid is CLSID_NULL on
// failure. Loading this library installs the same lookup as the ProgID resolver of CLSIDFromString.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// HKCR\CLSID\{clsid}\ProgID in CoTaskMemAlloc memory that the caller frees. REGDB_E_CLASSNOTREG when absent.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
}

CV_END_EXPORTS
