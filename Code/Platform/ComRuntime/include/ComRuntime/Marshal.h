// Handing interface pointers between apartments of this process.
//
// A pointer that leaves its apartment arrives as a proxy (one proxy manager per object identity and
// receiving apartment) whose calls run on the object's apartment while the caller pumps its own. An object
// with its own marshaler (IMarshal naming another unmarshal class) is marshalled by it instead, on every path
// (call arguments, activation, the global table, streams): its data goes to that class in the receiving
// apartment. A proxy
// used outside the apartment that received it gives RPC_E_WRONG_THREAD. The marshal packet written to a
// stream is a process-local token: it is only meaningful inside this process.
//
// Each strong reference that leaves the object's apartment (a marshal, an out parameter, a global-table
// registration) costs one IExternalConnection::AddConnection(EXTCONN_STRONG, 0) on the object's apartment;
// its end (proxy released, marshal data released unread, global entry revoked) one
// ReleaseConnection(EXTCONN_STRONG, 0, TRUE).
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>
#include <Base/Guid.h>

CV_BEGIN_EXPORTS

struct IUnknown;
struct IStream;
struct IMarshal;

extern "C" {
// Custom marshalling: when pUnk answers IMarshal and its GetUnmarshalClass names a class other than
// CLSID_StdMarshal, the stream gets a header naming that class followed by what its MarshalInterface writes;
// CoUnmarshalInterface and CoReleaseMarshalData then create that class (CLSCTX_INPROC_SERVER) and hand the
// rest of the stream to its UnmarshalInterface or ReleaseMarshalData. Otherwise the runtime's own packet is
// written.
//
// Writes a packet for riid of pUnk (an interface of the caller's apartment) at the stream's position.
// mshlflags: MSHLFLAGS_NORMAL (one unmarshal), MSHLFLAGS_TABLESTRONG (any number, until
// CoReleaseMarshalData), MSHLFLAGS_TABLEWEAK (as table-strong but without a connection, and keeping the
// object only until its first unmarshal into another apartment: from then on the object lives as long as
// proxies made from the packet do, and the packet answers CO_E_OBJNOTCONNECTED once the last has gone; an
// object answering IExternalConnection decides its end itself and is kept until the packet is released; a
// proxy's table-weak packet keeps nothing and serves while that proxy or one made from the packet lives). E_INVALIDARG for
// null arguments or other flags, E_NOINTERFACE when pUnk refuses riid, CO_E_NOTINITIALIZED outside
// apartments, the stream's failure as it is.
HRESULT CoMarshalInterface(IStream* pStm, REFIID riid, IUnknown* pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                           DWORD mshlflags);
// Reads a packet at the stream's position and gives the caller's apartment riid of the object (the object
// itself in its own apartment, else a proxy); the caller owns *ppv (null on failure). A normal packet is used
// up. STG_E_READFAULT when the stream ends inside the packet, E_INVALIDARG for something that is no packet, CO_E_OBJNOTCONNECTED for a packet used up or released,
// RPC_E_DISCONNECTED when the object's apartment has ended.
HRESULT CoUnmarshalInterface(IStream* pStm, REFIID riid, LPVOID* ppv);
// Releases the packet at the stream's position without unmarshalling it. Same failures.
HRESULT CoReleaseMarshalData(IStream* pStm);
// The most bytes CoMarshalInterface writes for these arguments (the object's own marshaler's answer plus the
// header when it marshals itself). E_INVALIDARG for null pointers.
HRESULT CoGetMarshalSizeMax(ULONG* pulSize, REFIID riid, IUnknown* pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                            DWORD mshlflags);
// An HRESULT written to / read from a stream (4 bytes); reading gives STG_E_READFAULT when fewer are left.
HRESULT CoMarshalHresult(IStream* pstm, HRESULT hresult);
HRESULT CoUnmarshalHresult(IStream* pstm, HRESULT* phresult);
// A new free-threaded marshaler aggregated by punkOuter (null: standalone); *ppunkMarshal gets its
// non-delegating IUnknown, owned by the caller. An object that exposes its IMarshal is handed to every
// apartment of the process as its own pointer (no proxy: it must be safe to call from any thread); toward
// other processes it marshals as the standard marshaler. Its unmarshal class is CLSID_InProcFreeMarshaler.
HRESULT CoCreateFreeThreadedMarshaler(IUnknown* punkOuter, IUnknown** ppunkMarshal);
// The runtime's standard marshaler for pUnk (class CLSID_StdMarshal: proxies), for a custom marshaler that
// leaves some hand-overs to it. *ppMarshal owned by the caller; E_INVALIDARG for null ppMarshal.
HRESULT CoGetStandardMarshal(REFIID riid, IUnknown* pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                             DWORD mshlflags, IMarshal** ppMarshal);
// A new memory stream holding a normal packet for riid of pUnk, positioned at its start; the caller owns
// *ppStm.
HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown* pUnk, IStream** ppStm);
// CoUnmarshalInterface from the stream's position, then releases the stream (also on failure).
HRESULT CoGetInterfaceAndReleaseStream(IStream* pStm, REFIID iid, LPVOID* ppv);
// Drops the references that proxies of pUnk (an object of the caller's apartment) and its external locks
// hold; later calls through the proxies give CO_E_OBJNOTCONNECTED. IExternalConnection is not called.
// E_INVALIDARG for null. An STA that ends does the same for every object of it that the runtime holds.
HRESULT CoDisconnectObject(IUnknown* pUnk, DWORD dwReserved);
// fLock TRUE: keeps pUnk's object (an object of the caller's apartment) alive as a strong external reference
// does (one reference for all locks, AddConnection(EXTCONN_STRONG) per lock). FALSE: undoes one lock
// (ReleaseConnection(EXTCONN_STRONG, 0, fLastUnlockReleases)); the last one releases the reference; S_OK and
// nothing done when the object holds no lock. E_INVALIDARG for null, CO_E_NOTINITIALIZED outside apartments.
HRESULT CoLockObjectExternal(IUnknown* pUnk, BOOL fLock, BOOL fLastUnlockReleases);
// A proxy's call-security blanket (IClientSecurity); E_NOINTERFACE for anything that is no proxy. Null out
// pointers are skipped; *pServerPrincName is always null and *pAuthInfo null.
HRESULT CoQueryProxyBlanket(IUnknown* pProxy, DWORD* pwAuthnSvc, DWORD* pAuthzSvc, LPOLESTR* pServerPrincName,
                            DWORD* pAuthnLevel, DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilites);
HRESULT CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, LPOLESTR pServerPrincName,
                          DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthInfo, DWORD dwCapabilities);
}

CV_END_EXPORTS
