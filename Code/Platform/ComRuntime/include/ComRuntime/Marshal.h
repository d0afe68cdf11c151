// Handing interface pointers between apartments of this process.
//
// A pointer that leaves its apartment arrives as a proxy (one proxy manager per object identity and
// receiving apartment) whose calls run on the object's apartment while the caller pumps its own. A proxy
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

extern "C" {
// Writes a packet for riid of pUnk (an interface of the caller's apartment) at the stream's position.
// mshlflags: MSHLFLAGS_NORMAL (one unmarshal), MSHLFLAGS_TABLESTRONG (any number, until
// CoReleaseMarshalData), MSHLFLAGS_TABLEWEAK (as table-strong but without a connection, and keeping the
// object only until its first unmarshal into another apartment: from then on the object lives as long as
// proxies made from the packet do, and the packet answers CO_E_OBJNOTCONNECTED once the last has gone). E_INVALIDARG for
// null arguments or other flags, E_NOINTERFACE when pUnk refuses riid, CO_E_NOTINITIALIZED outside
// apartments, the stream's failure as it is.
HRESULT CoMarshalInterface(IStream* pStm, REFIID riid, IUnknown* pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                           DWORD mshlflags);
// Reads a packet at the stream's position and gives the caller's apartment riid of the object (the object
// itself in its own apartment, else a proxy); the caller owns *ppv (null on failure). A normal packet is used
// up. E_INVALIDARG for something that is no packet, CO_E_OBJNOTCONNECTED for a packet used up or released,
// RPC_E_DISCONNECTED when the object's apartment has ended.
HRESULT CoUnmarshalInterface(IStream* pStm, REFIID riid, LPVOID* ppv);
// Releases the packet at the stream's position without unmarshalling it. Same failures.
HRESULT CoReleaseMarshalData(IStream* pStm);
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
