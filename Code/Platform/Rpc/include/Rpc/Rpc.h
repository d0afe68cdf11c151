// Remote calls. Loading this library plugs it into the COM runtime, which loads it itself the first time a program
// that does not link it activates a class of another process or computer, or publishes a LOCAL_SERVER class: CoGetClassObject / CoCreateInstance(Ex) with CLSCTX_LOCAL_SERVER reach the
// class objects another process registered with CoRegisterClassObject(CLSCTX_LOCAL_SERVER, ...), starting it
// from the class's LocalServer32 command line when it is not running; a process that registers such a class
// object serves it on its socket under the state root's run/com folder.
//
// Design.
// - Threads. One I/O thread per process runs the Cap'n Proto event loop; every connection, capability and
//   message lives on it. Apartment threads hand it work through a queue and wait for replies; the I/O thread
//   hands incoming calls to the target object's apartment (an STA's queue, the MTA's pool) and never runs COM
//   code itself.
// - Objects. An interface pointer that leaves the process becomes an exported reference (one reference to the
//   object's identity, a strong external connection, owned by the exporting apartment) served as one
//   capability per object and connection. One that arrives becomes a proxy: one per remote object and
//   receiving apartment, answering IUnknown, and IClassFactory and IDispatch when the object does, and any
//   other interface the object answers whose IDL some module of the process compiled (its generated wire
//   proxy packs the arguments; the object's process runs the call through the generated stub).
// - Lifetimes. A capability holds its exported reference; when the peer drops it, or the connection ends (the
//   peer exited or was killed), the reference is released on its apartment at once (ReleaseConnection with
//   last-release-closes, then Release). A proxy's capability is dropped on the I/O thread when its last
//   reference goes. CoDisconnectObject on the object drops every capability's reference at once (the strong
//   connections forgotten, as in process); later calls through them answer CO_E_OBJNOTCONNECTED.
// - Invariants. (1) Methods of COM objects run on their apartments' threads; the I/O thread only adds
//   references, and releases an exported reference itself only when its apartment has ended. (2) A call's arguments are checked against the method's shape before the object
//   sees them: a peer's damaged data gives RPC_X_BAD_STUB_DATA or ends that peer's connection, never the
//   process. (3) A call that cannot be queued to its apartment (ended) answers RPC_E_DISCONNECTED; a proxy whose
//   connection is gone answers RPC_E_DISCONNECTED; a proxy used outside its apartment RPC_E_WRONG_THREAD.
// - Identity. The caller of an incoming call is the peer of its connection (SO_PEERCRED: uid, gid, pid, and
//   SO_PEERGROUPS), given to the call-security code through CvCurrentRemoteCaller while the call runs.
// - Other computers. CLSCTX_REMOTE_SERVER with a COSERVERINFO naming another computer resolves the name through
//   HKLM\SOFTWARE\Corvana\Computers\<NAME> ("Endpoint" host:port, "Certificate" pinned or "CAFile"), else DNS
//   and a fixed port, and connects over TCP with TLS. A server listens there when HKLM\SOFTWARE\Corvana\Rpc
//   "Listen" says so, with the computer's certificate (made under the state root at first start, or configured).
//   Such a connection's bootstrap is only a login (the COAUTHIDENTITY, checked as LogonUserW checks it, off the
//   I/O thread; without one, the client certificate the computer entry names, "ClientCertificate" and
//   "ClientKey", answering a fresh challenge of the connection, which the server maps to a usable account under
//   HKLM\SOFTWARE\Corvana\Rpc\ClientCertificates; else the credentials the user stored for that computer);
//   its answer, the broker, serves the account as a NETWORK caller (pid -1). A refused login gets
//   E_ACCESSDENIED and nothing else.
#pragma once

#include <Base/Export.h>

#include <ComRuntime/RemoteHooks.h>

#include <cstddef>

CV_BEGIN_EXPORTS

// True once the remote layer is plugged into the runtime (a reference that keeps this library linked).
bool CvRpcLoaded();

// Ends every connection other processes and computers opened to this process and stops accepting new ones; returns
// once they are closed. Their proxies answer RPC_E_DISCONNECTED from then on, and the references they held are
// released on their apartments. A server that stops calls it before its apartments end, so that no client sees
// its objects disconnected (CO_E_OBJNOTCONNECTED) or waits on an apartment that is going away.
void CvRpcCloseServerConnections();
// The objects of this process that other processes and computers hold now (a server started for its clients ends
// once they hold none).
size_t CvRpcExportedObjectCount();
// The calls of other processes that wait now until releases of theirs that came before them have run.
size_t CvRpcHeldCallCount();
// A server that a client's activation started and that cannot start tells that client why before it ends: the
// activation answers failure instead of CO_E_SERVER_EXEC_FAILURE. Nothing when no activation started this process.
void CvRpcReportStartFailure(HRESULT failure);

CV_END_EXPORTS
