// The proxy of an object of another process: one capability (holding one reference to the object's identity
// there). It answers IUnknown, IMultiQI and IClientSecurity locally, IClassFactory and IDispatch when the object
// does, and every other interface the object answers whose module registered generated wire proxies
// (<Com/WireAbi.h>), through one such proxy per interface; each method call travels as (interface ID, method number, arguments) and the calling thread
// waits for the reply, serving the calls queued to its apartment meanwhile (so callbacks into it run). A stream's
// Write is sent ahead instead (AheadWindow): its failure is reported by the next call through the proxy.
#pragma once

#include "AheadFailure.h"

#include "StubDispatch.h"
#include "WireValue.h"

#include <Com/StdInterfaces.h>
#include <Com/WireAbi.h>

#include <atomic>
#include <mutex>
#include <vector>

class RemoteObject final : public IClassFactory,
                           public IDispatch,
                           public IMultiQI,
                           public IClientSecurity,
                           public CvWireSite {
 public:
  // I/O thread: the proxy for cap, an object of peer, for apartment home (one reference, owned by the
  // caller). The same remote object gets the same proxy in one apartment while that proxy lives, so IUnknown
  // identity holds across calls; calls through it from another apartment fail with RPC_E_WRONG_THREAD.
  static ComPtr<IUnknown> Import(cvwire::ComObject::Client cap, std::shared_ptr<CvCallerIdentity> peer,
                                 class CvApartment* home);
  // The proxy behind p when p is one (no reference added), else null.
  static RemoteObject* From(IUnknown* p);
  // I/O thread: the capability of a proxy Import made.
  static cvwire::ComObject::Client CapabilityOf(IUnknown* proxy);
  // The proxy's IUnknown (one reference, owned by the caller).
  ComPtr<IUnknown> Identity();

  // The proxy is the class object of clsid from a local server's activation: a creation request that finds
  // that server gone (it was leaving as its last client left) activates the class anew, once.
  void MarkActivation(REFCLSID clsid);

  // The object answers these interfaces (as its server said with the reply that brought it): asking for them
  // needs no round trip.
  void Answers(const GUID* iids, size_t count);

  // A thread of the proxy's apartment: runs method `method` of iid remotely. RPC_E_DISCONNECTED when the
  // connection is gone, RPC_E_WRONG_THREAD from another apartment.
  HRESULT Call(REFIID iid, uint16_t method, const WireValues& args, WireValues* results, WireError* error);

  HRESULT QueryInterface(REFIID iid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IClassFactory
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;
  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* argErr) override;
  // IMultiQI: each interface asked of the object in turn.
  HRESULT QueryMultipleInterfaces(ULONG cMQIs, MULTI_QI* pMQIs) override;
  // IClientSecurity: the levels a caller sets are kept and reported; every call still travels as the
  // connection does (privacy over TLS, a peer-checked socket on this computer), whatever level is set.
  HRESULT QueryBlanket(IUnknown* pProxy, DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName,
                       DWORD* pAuthnLevel, DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilites) override;
  HRESULT SetBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR* pServerPrincName,
                     DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthInfo, DWORD dwCapabilities) override;
  HRESULT CopyProxy(IUnknown* pProxy, IUnknown** ppCopy) override;
  // CvWireSite: the generated proxies' calls.
  HRESULT WxQueryInterface(REFIID iid, void** ppv) override { return QueryInterface(iid, ppv); }
  ULONG WxAddRef() override { return AddRef(); }
  ULONG WxRelease() override { return Release(); }
  HRESULT WxCall(REFIID iid, unsigned method, const VARIANT* args, unsigned count, CvWxValues* results) override;

 private:
  RemoteObject(cvwire::ComObject::Client cap, std::shared_ptr<CvCallerIdentity> peer, class CvApartment* home);
  ~RemoteObject();
  // One more reference unless the proxy is already on its way out.
  bool AddRefIfAlive();
  HRESULT CreateOnce(REFIID iid, void** ppv);
  // True when the object answers iid (asked once, then remembered).
  HRESULT Supports(REFIID iid);
  // The generated proxy of iid over this object (no reference added), made on first use; null without one.
  void* GeneratedProxy(REFIID iid);
  // A stream's Write sent without waiting for its reply: S_OK with all of the piece taken, as the reply will
  // say unless it fails. *sent false (nothing done) when the call is to go as any other.
  HRESULT WriteAhead(REFIID iid, const VARIANT* args, unsigned count, CvWxValues* results, bool* sent);
  static bool IsWriteOfManyPieces(const VARIANT* args, unsigned count);
  HRESULT WriteInPieces(REFIID iid, unsigned method, const VARIANT* args, CvWxValues* results);
  // The failures of the writes sent ahead (made with the first one).
  std::shared_ptr<AheadFailure> AheadFailures();
  // Before a call of the caller's (not a write sent ahead): once the thread's writes have their replies, the
  // failure of one that the caller has not been told of (through this proxy, or one the thread let go), else S_OK.
  HRESULT ReportAheadFailures();

  // The remembered answer for iid, if any; and an answer remembered once (the first stays). Under mutex_.
  const HRESULT* Known(REFIID iid) const;
  void Remember(REFIID iid, HRESULT hr);

  std::atomic<ULONG> refs_{1};
  cvwire::ComObject::Client cap_;  // used and destroyed on the I/O thread only
  const void* hook_ = nullptr;     // cap_'s hook: with home_, the key of the live proxies (I/O thread)
  class CvApartment* home_;        // one reference
  std::shared_ptr<CvCallerIdentity> peer_;
  bool activation_ = false;  // set before the proxy is handed out
  CLSID clsid_{};
  std::mutex mutex_;
  std::vector<std::pair<IID, HRESULT>> answers_;  // guarded by mutex_
  std::atomic<DWORD> authnLevel_{RPC_C_AUTHN_LEVEL_PKT_PRIVACY};
  std::atomic<DWORD> impLevel_{RPC_C_IMP_LEVEL_IMPERSONATE};
  struct Generated {
    IID iid;
    void* proxy;
    void (*destroy)(void*);
  };
  std::vector<Generated> generated_;  // guarded by mutex_; destroyed with the object
  std::shared_ptr<AheadFailure> ahead_;  // guarded by mutex_
};
