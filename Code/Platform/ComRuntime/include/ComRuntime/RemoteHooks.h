// The seam between the runtime and the remote-call layer (cv_rpc, a library above this one). The runtime
// knows nothing of transports: when the remote layer is loaded (linked into the program, or loaded by activation
// the first time it needs it) it installs its hooks here, and activation asks them for class objects of local
// servers and tells them of LOCAL_SERVER registrations. The other functions
// give the remote layer what it needs of apartments without reaching into the runtime's internals, and give
// the call-security code the identity of the caller of the incoming call that runs on the calling thread.
#pragma once

#include <Base/Export.h>

#include <Base/Errors.h>
#include <Base/Guid.h>
#include <Base/Types.h>

#include <cstdint>
#include <memory>

CV_BEGIN_EXPORTS

class CvApartment;
class CvCallerLogon;
struct IUnknown;
struct COAUTHIDENTITY;

// Who made an incoming call from another process: the peer credentials of its connection, or the account a
// caller from another computer logged on as (pid -1, logonType NETWORK).
struct CvCallerIdentity {
  static constexpr unsigned kMaxGroups = 64;
  uint32_t uid = 0;
  uint32_t gid = 0;
  int32_t pid = 0;
  uint32_t logonType = 2;  // LOGON32_LOGON_INTERACTIVE for a local peer, LOGON32_LOGON_NETWORK (3) for a remote one
  uint32_t groupCount = 0;  // supplementary groups, at most kMaxGroups kept
  uint32_t groups[kMaxGroups] = {};
  // The caller's logon, kept for the connection and shared by every copy of the record (CvNewCallerLogon): the
  // connection's calls impersonate the token its first impersonation made, made again only when the machine's
  // accounts change, and are refused once the account is disabled or removed (CvAdmitCaller). Null: a token is
  // made at every impersonation.
  std::shared_ptr<CvCallerLogon> logon;
};

// A keeper for the logon token of one connection's caller, for the record the remote layer makes of the caller
// when the connection begins (see CvCallerIdentity::logon).
std::shared_ptr<CvCallerLogon> CvNewCallerLogon();
// Whether an incoming call of caller may run: S_OK while its account may be served, E_ACCESSDENIED once the
// machine's accounts no longer know it or it is disabled (locked, expired); SYSTEM and the account this process runs
// as are always served. The remote layer asks before every
// call of a connection. A caller with a kept logon asks the accounts only when they changed since its last call;
// one without (no connection record) is not asked here: each of its impersonations makes its token anew.
HRESULT CvAdmitCaller(const CvCallerIdentity& caller);

struct CvRemoteHooks {
  // The class object of clsid from a local server, running or started for the request, as iid: *ppv gets one
  // reference owned by the caller (null on failure). REGDB_E_CLASSNOTREG when no local server is known for it.
  HRESULT (*getLocalClassObject)(REFCLSID clsid, REFIID iid, void** ppv);
  // A LOCAL_SERVER class object was registered in this process: make it reachable for other processes.
  HRESULT (*localClassRegistered)(REFCLSID clsid);
  // The caller of the incoming remote call running on this thread into *out; false outside such a call.
  bool (*currentCaller)(CvCallerIdentity* out);
  // The class object of clsid on another computer (named as COSERVERINFO names it), reached with identity (null:
  // none), as iid. RPC_S_SERVER_UNAVAILABLE-based HRESULT when the computer cannot be reached, E_ACCESSDENIED
  // when it refuses the login.
  HRESULT (*getRemoteClassObject)(const char16_t* computer, const COAUTHIDENTITY* identity, REFCLSID clsid,
                                  REFIID iid, void** ppv);
  // CoDisconnectObject on an object of this process (its identity): the references other processes hold to
  // it are dropped (without IExternalConnection), and their later calls fail with CO_E_OBJNOTCONNECTED.
  void (*disconnectObject)(IUnknown* identity);
};

// Installs hooks (a static table that outlives every call), or removes them (null). Process-wide.
void CvSetRemoteHooks(const CvRemoteHooks* hooks);
// The installed hooks, or null.
const CvRemoteHooks* CvGetRemoteHooks();

// The caller of the incoming remote call running on this thread (see currentCaller), or of the one a call from
// another apartment of this process serves (its caller passed the call on impersonating no one); false outside
// both or when no remote layer is loaded. For the call-security functions.
bool CvCurrentRemoteCaller(CvCallerIdentity* out);

// The caller's apartment with one reference for the caller (null outside every apartment).
CvApartment* CvAcquireCurrentApartment();
// One more reference to apartment (ignored for null), released with CvReleaseApartment.
void CvAddRefApartment(CvApartment* apartment);
// Releases a reference taken by CvAcquireCurrentApartment or CvAddRefApartment.
void CvReleaseApartment(CvApartment* apartment);
// Queues fn(ctx) to run on the apartment (an STA's queue, the MTA's pool) from any thread, without waiting.
// False when it cannot be queued (the apartment ended); fn then never runs.
bool CvPostToApartment(CvApartment* apartment, void (*fn)(void*), void* ctx);
// Waits until done is signalled; an STA caller serves the calls queued to it meanwhile (as while it waits
// for a cross-apartment call), so calls back into it work.
void CvWaitServingCalls(HANDLE done);
// The calling thread carries calls between threads (it runs briefly, then waits for the call's next step): it asks
// the scheduler to run it soon after it is woken, even when every processor is busy. Once per thread.
void CvAskShortSlice();
// The calling thread runs with the scheduler's default slice again (a process forked from a thread that asked for
// the short one, and that carries no calls, gives it up).
void CvAskDefaultSlice();
// The class object a resumed LOCAL_SERVER registration of this process offers for clsid: *object (one
// reference, owned by the caller) and *owner (the registering apartment, one reference, owned by the caller,
// released with CvReleaseApartment). False when there is none.
bool CvFindLocalServerClass(REFCLSID clsid, IUnknown** object, CvApartment** owner);
// When p is a proxy this runtime made for an object of another apartment of this process: *identity gets the
// object's IUnknown (no reference: it stays valid while p lives and the object is not disconnected) and *owner the
// object's apartment (one reference, released with CvReleaseApartment). False for any other pointer, and for a
// proxy whose object was disconnected.
bool CvProxiedObject(IUnknown* p, IUnknown** identity, CvApartment** owner);
// True while the proxy p (see CvProxiedObject) still reaches its object; on the object's apartment the answer
// holds until that apartment's thread disconnects it.
bool CvProxyConnected(IUnknown* p);
// The call from another apartment of this process the calling thread serves now (null outside one): a mark that
// tells whether such a call began since it was last read, so the remote layer's caller of an incoming call does not
// stand for the caller of a call from another apartment that the thread serves while it waits.
const void* CvServedCallMark();
// False once the apartment has ended (its objects disconnected, its queue refusing calls); true before.
bool CvApartmentAlive(CvApartment* apartment);
// The apartment's number, unique among this process's apartments over its life (never 0); 0 for null.
uint64_t CvApartmentSerial(const CvApartment* apartment);
// True while the calling thread runs work another apartment queued to it (a call from another apartment, or the
// release of a proxy another apartment was handed and let go).
bool CvRunningForAnotherApartment();

CV_END_EXPORTS
