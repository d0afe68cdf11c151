// CvProxyManager: the client side of one object identity in one receiving apartment.
//
// It is the identity (IUnknown) of every interface proxy made for the object there, answers IMultiQI and
// IClientSecurity itself, and forwards everything else to the object's apartment: QueryInterface once per
// IID (answers cached), method calls through the generated proxies. All its interface pointers of the object
// are references it owns and releases on the object's apartment when the manager goes.
//
// Threads: AddRef/Release from any thread; calls only from the receiving apartment (else
// RPC_E_WRONG_THREAD). Fields marked "mu_" are guarded by mu_.
#pragma once

#include "ApartmentState.h"

#include <Com/StdInterfaces.h>

#include <Com/ProxyAbi.h>
#include <Modules/Modules.h>

#include <atomic>
#include <mutex>
#include <vector>

class CvProxyManager final : public CvProxySite {
 public:
  // The manager of identity (the object's IUnknown, an interface of owner) for receiver, made when absent.
  // Called on owner's thread. The caller owns one reference (null on E_OUTOFMEMORY).
  static CvProxyManager* For(IUnknown* identity, CvApartment* owner, CvApartment* receiver);
  // The manager behind a proxy pointer (one reference for the caller), or null when p is no proxy.
  static CvProxyManager* Of(IUnknown* p);
  // Drops the object's references held by every manager of identity (CoDisconnectObject).
  static void DisconnectAll(IUnknown* identity);
  // Called on the thread of `ending` as it ends: disconnects every manager whose object lives there (the
  // object's references are released here, so it sees its last release) or whose proxies live there (the
  // references go back to the object's apartment). Their proxies answer CO_E_OBJNOTCONNECTED afterwards.
  static void DisconnectApartment(CvApartment* ending);

  // Owner's thread: *ppv = proxy for iid (the object asked directly), plus one strong connection counted
  // for this hand-over: a new one, or with `adopt` one the caller already added (a marshal packet's). The
  // caller owns *ppv.
  HRESULT HandOut(REFIID iid, void** ppv, bool adopt = false);

  // Owner's thread: takes over a reference to the object (a table-weak marshal packet's), released with the
  // manager's own; from then on the packet reaches the object only through live managers that serve it.
  void TakeOverReference(IUnknown* object);
  // Marks the manager as serving a table-weak packet: it leaves the packet's servers when it goes.
  void ServeWeakPacket() { servesWeakPacket_ = true; }
  // One more reference for the caller unless the manager is already going (count at zero).
  bool TryAddRef();

  CvApartment* Owner() const { return owner_.Get(); }
  CvApartment* Receiver() const { return receiver_.Get(); }
  IUnknown* Identity() const { return identity_; }
  bool Disconnected() const { return disconnected_.load(); }

  HRESULT PxQueryInterface(REFIID iid, void** ppv) override;
  ULONG PxAddRef() override;
  ULONG PxRelease() override;
  HRESULT PxCall(HRESULT (*fn)(void* ctx), void* ctx) override;
  HRESULT PxToCallee(REFIID iid, void** ppv) override;
  HRESULT PxToCaller(REFIID iid, void** ppv) override;
  HRESULT PxArrayToCallee(SAFEARRAY** psa) override;
  void PxArrayDrop(SAFEARRAY* psa) override;
  void PxArrayToCaller(SAFEARRAY* psa) override;

  // The call-security blanket that IClientSecurity reports and changes.
  DWORD authnLevel = 2;  // RPC_C_AUTHN_LEVEL_CONNECT
  DWORD impLevel = 3;    // RPC_C_IMP_LEVEL_IMPERSONATE

 private:
  struct Entry {
    IID iid;
    void* real;     // the object's interface (owned)
    void* proxy;    // generated proxy (owned)
    void (*destroy)(void*);
    HMODULE module;  // the module holding the proxy's code (one reference owned; null when none was taken)
  };
  // The object's references a manager gives up at once, to be released on the object's apartment.
  struct Claimed {
    std::vector<void*> reals;
    IUnknown* identity = nullptr;  // null: nothing to release (already disconnected or released)
    ULONG connections = 0;
    void ReleaseHere();
  };
  struct Unknown : IUnknown {
    CvProxyManager* m;
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return m->PxQueryInterface(iid, ppv); }
    ULONG AddRef() override { return m->PxAddRef(); }
    ULONG Release() override { return m->PxRelease(); }
  };
  struct MultiQi : IMultiQI {
    CvProxyManager* m;
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return m->PxQueryInterface(iid, ppv); }
    ULONG AddRef() override { return m->PxAddRef(); }
    ULONG Release() override { return m->PxRelease(); }
    HRESULT QueryMultipleInterfaces(ULONG cMQIs, MULTI_QI* pMQIs) override;
  };
  struct Security : IClientSecurity {
    CvProxyManager* m;
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return m->PxQueryInterface(iid, ppv); }
    ULONG AddRef() override { return m->PxAddRef(); }
    ULONG Release() override { return m->PxRelease(); }
    HRESULT QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName,
                         DWORD* pAuthnLevel, DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilites) override;
    HRESULT SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName,
                       DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthInfo, DWORD dwCapabilities) override;
    HRESULT CopyProxy(IUnknown* pProxy, IUnknown** ppCopy) override;
  };

  CvProxyManager(IUnknown* identity, CvApartment* owner, CvApartment* receiver);
  ~CvProxyManager();
  HRESULT QueryBody(REFIID iid, void** ppv);
  HRESULT CallBody(HRESULT (*fn)(void* ctx), void* ctx);
  HRESULT Cached(REFIID iid, void** ppv);
  // Owner's thread: builds (or finds) the proxy of iid over real (a reference the manager takes).
  HRESULT Adopt(REFIID iid, void* real, void** ppv);
  void AddConnection(bool adopt);
  // Takes the object's references (under mu_), marking the manager disconnected; empty when it already was.
  Claimed Claim(bool keepConnections);
  void ReleaseOnOwner();
  void Disconnect();

  std::atomic<ULONG> refs_{1};
  IUnknown* identity_;  // owned (dropped on disconnect; the pointer value stays as the key)
  const CvApartmentRef owner_;
  const CvApartmentRef receiver_;
  Unknown unknown_;
  MultiQi multiQi_;
  Security security_;
  std::atomic<bool> disconnected_{false};
  std::mutex mu_;
  std::vector<Entry> entries_;  // mu_
  ULONG connections_ = 0;       // mu_: strong connections this manager owes ReleaseConnection for
  std::vector<IUnknown*> taken_;  // mu_: references taken over from table-weak packets (owned)
  std::atomic<bool> servesWeakPacket_{false};
};

// Removes m from the servers of every table-weak packet (called as m goes, before it is deleted).
void CvForgetWeakPacketServer(CvProxyManager* m);

// CvMarshalBetween for a reference that already carries a strong connection (a marshal packet's): when a
// proxy manager is the result it takes the connection over and *adopted is set; otherwise the caller still
// owes its ReleaseConnection.
HRESULT CvMarshalAdopting(IUnknown* obj, REFIID iid, CvApartment* owner, CvApartment* receiver, void** ppv,
                          bool* adopted);

// Copies the error object the calling thread holds (taking it from the slot) into a new one; null when the
// slot is empty.
IErrorInfo* CvTakeErrorCopy();
