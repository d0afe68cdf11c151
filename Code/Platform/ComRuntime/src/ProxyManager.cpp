// CvProxyManager: identity, cached interface proxies, calls on the object's apartment with error objects
// carried back, strong connections and disconnection.
#include "ProxyManager.h"

#include "ActivationModules.h"

#include <ComRuntime/RemoteHooks.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Sync/Message.h>

#include <map>
#include <utility>

namespace {

// Answered by proxy managers only, without crossing apartments: recognises a proxy.
constexpr IID IID_CvProxyManager = {0x6A1C3E57, 0x2B90, 0x4F4D, {0x9E, 0x31, 0x55, 0x0C, 0x7D, 0x18, 0xA4, 0x62}};
constexpr DWORD kAuthnWinNt = 10;

// Live managers by (object identity, receiving apartment). Entries are weak: a manager removes itself when
// its count reaches zero.
std::mutex gMapMutex;
std::map<std::pair<IUnknown*, CvApartment*>, CvProxyManager*>& Managers() {
  static auto* map = new std::map<std::pair<IUnknown*, CvApartment*>, CvProxyManager*>;
  return *map;
}

void CopyText(IErrorInfo* from, ICreateErrorInfo* to, HRESULT (IErrorInfo::*get)(BSTR*),
              HRESULT (ICreateErrorInfo::*set)(LPOLESTR)) {
  BSTR text = nullptr;
  if (SUCCEEDED((from->*get)(&text)) && text) (to->*set)(text);
  SysFreeString(text);
}

// One reference to the module whose code is at `code` (null when none is found).
HMODULE HoldModuleOf(void* code) {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(code), &module) ? module
                                                                                                       : nullptr;
}

}  // namespace

IErrorInfo* CvTakeErrorCopy() {
  ComPtr<IErrorInfo> error;
  if (GetErrorInfo(0, &error) != S_OK || !error) return nullptr;
  ComPtr<ICreateErrorInfo> copy;
  if (FAILED(CreateErrorInfo(&copy))) return nullptr;
  GUID guid = GUID_NULL;
  DWORD context = 0;
  if (SUCCEEDED(error->GetGUID(&guid))) copy->SetGUID(guid);
  if (SUCCEEDED(error->GetHelpContext(&context))) copy->SetHelpContext(context);
  CopyText(error.Get(), copy.Get(), &IErrorInfo::GetSource, &ICreateErrorInfo::SetSource);
  CopyText(error.Get(), copy.Get(), &IErrorInfo::GetDescription, &ICreateErrorInfo::SetDescription);
  CopyText(error.Get(), copy.Get(), &IErrorInfo::GetHelpFile, &ICreateErrorInfo::SetHelpFile);
  IErrorInfo* out = nullptr;
  copy->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&out));
  return out;
}

CvProxyManager::CvProxyManager(IUnknown* identity, CvApartment* owner, CvApartment* receiver)
    : identity_(identity), owner_(owner), receiver_(receiver) {
  identity_->AddRef();
  unknown_.m = multiQi_.m = security_.m = this;
}

CvProxyManager::~CvProxyManager() {
  for (Entry& e : entries_) {
    e.destroy(e.proxy);
    // Not freed here: the caller may be returning through the proxy's own Release, in that module's code.
    if (e.module) CvFreeLibraryLater(e.module);
  }
}

CvProxyManager* CvProxyManager::For(IUnknown* identity, CvApartment* owner, CvApartment* receiver) {
  std::lock_guard<std::mutex> lock(gMapMutex);
  CvProxyManager*& slot = Managers()[{identity, receiver}];
  if (slot && slot->TryAddRef()) return slot;
  slot = new (std::nothrow) CvProxyManager(identity, owner, receiver);
  if (!slot) Managers().erase({identity, receiver});
  return slot;
}

CvProxyManager* CvProxyManager::Of(IUnknown* p) {
  void* m = nullptr;
  if (!p || FAILED(p->QueryInterface(IID_CvProxyManager, &m))) return nullptr;
  return static_cast<CvProxyManager*>(static_cast<CvProxySite*>(m));
}

void CvProxyManager::DisconnectAll(IUnknown* identity) {
  std::vector<CvProxyManager*> found;
  {
    std::lock_guard<std::mutex> lock(gMapMutex);
    auto& map = Managers();
    for (auto it = map.lower_bound({identity, nullptr}); it != map.end() && it->first.first == identity;) {
      if (it->second->TryAddRef()) found.push_back(it->second);
      it = map.erase(it);
    }
  }
  for (CvProxyManager* m : found) {
    m->Disconnect();
    m->PxRelease();
  }
}

bool CvProxyManager::TryAddRef() {
  ULONG n = refs_.load();
  while (n != 0)
    if (refs_.compare_exchange_weak(n, n + 1)) return true;
  return false;
}

ULONG CvProxyManager::PxAddRef() { return ++refs_; }

ULONG CvProxyManager::PxRelease() {
  const ULONG n = --refs_;
  if (n != 0) return n;
  {
    std::lock_guard<std::mutex> lock(gMapMutex);
    auto it = Managers().find({identity_, receiver_.Get()});
    if (it != Managers().end() && it->second == this) Managers().erase(it);
  }
  if (servesWeakPacket_) CvForgetWeakPacketServer(this);
  ReleaseOnOwner();
  delete this;
  return 0;
}

CvProxyManager::Claimed CvProxyManager::Claim(bool withConnections) {
  Claimed c;
  std::lock_guard<std::mutex> lock(mu_);
  if (disconnected_.exchange(true)) return c;
  for (Entry& e : entries_) c.reals.push_back(std::exchange(e.real, nullptr));
  for (IUnknown* t : taken_) c.reals.push_back(t);
  taken_.clear();
  const ULONG connections = std::exchange(connections_, 0);
  c.connections = withConnections ? connections : 0;
  c.identity = identity_;
  return c;
}

void CvProxyManager::Claimed::ReleaseHere() {
  if (!identity) return;
  for (void* r : reals)
    if (r) static_cast<IUnknown*>(r)->Release();
  ComPtr<IExternalConnection> ext;
  if (connections && SUCCEEDED(identity->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&ext))))
    for (ULONG i = 0; i < connections; ++i) ext->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
  ext.Reset();
  std::exchange(identity, nullptr)->Release();
}

namespace {

// Releases claimed references on their apartment. When the release could not run there (the apartment or its
// thread ended meanwhile: its last act released everything it could reach, but this claim was already on its
// way), nothing can run there any more: the references are released here rather than kept for ever.
template <class C>
void ReleaseOn(CvApartment* owner, C& claimed) {
  bool ran = false;
  auto body = [&]() -> HRESULT {
    ran = true;
    claimed.ReleaseHere();
    return S_OK;
  };
  CvRunOnApartment(owner, body);
  if (!ran) claimed.ReleaseHere();
}

}  // namespace

void CvProxyManager::ReleaseOnOwner() {
  Claimed claimed = Claim(true);
  ReleaseOn(owner_.Get(), claimed);
}

void CvProxyManager::Disconnect() { Claim(false).ReleaseHere(); }

void CvProxyManager::DisconnectApartment(CvApartment* ending) {
  std::vector<std::pair<CvApartment*, Claimed>> claims;
  {
    // Claimed under the map's lock, so a manager whose count is reaching zero is not deleted meanwhile.
    std::lock_guard<std::mutex> lock(gMapMutex);
    auto& map = Managers();
    for (auto it = map.begin(); it != map.end();) {
      CvProxyManager* m = it->second;
      const bool owned = m->Owner() == ending;
      if (!owned && m->Receiver() != ending) {
        ++it;
        continue;
      }
      claims.emplace_back(m->Owner(), m->Claim(!owned));
      it = map.erase(it);
    }
  }
  for (auto& [owner, claimed] : claims) {
    if (owner == ending) {
      claimed.ReleaseHere();
    } else {
      ReleaseOn(owner, claimed);
    }
  }
}

void CvProxyManager::TakeOverReference(IUnknown* object) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!disconnected_) {
      taken_.push_back(object);
      return;
    }
  }
  object->Release();
}

void CvProxyManager::AddConnection(bool adopt) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++connections_;
  }
  if (adopt) return;
  ComPtr<IExternalConnection> ext;
  if (SUCCEEDED(identity_->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&ext))))
    ext->AddConnection(EXTCONN_STRONG, 0);
}

HRESULT CvProxyManager::Cached(REFIID iid, void** ppv) {
  std::lock_guard<std::mutex> lock(mu_);
  for (Entry& e : entries_) {
    if (e.iid == iid) {
      PxAddRef();
      *ppv = e.proxy;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

HRESULT CvProxyManager::Adopt(REFIID iid, void* real, void** ppv) {
  if (Cached(iid, ppv) == S_OK) {
    static_cast<IUnknown*>(real)->Release();
    return S_OK;
  }
  CvPxEntry entry;
  void* proxy = CvPxFind(iid, &entry) ? entry.make(this, real) : nullptr;
  if (!proxy) {
    static_cast<IUnknown*>(real)->Release();
    return CvPxFind(iid, &entry) ? E_OUTOFMEMORY : E_NOINTERFACE;
  }
  std::lock_guard<std::mutex> lock(mu_);
  entries_.push_back({iid, real, proxy, entry.destroy, HoldModuleOf(reinterpret_cast<void*>(entry.make))});
  PxAddRef();
  *ppv = proxy;
  return S_OK;
}

HRESULT CvProxyManager::HandOut(REFIID iid, void** ppv, bool adopt) {
  *ppv = nullptr;
  if (disconnected_) return CO_E_OBJNOTCONNECTED;
  HRESULT hr = S_OK;
  if (iid == IID_IUnknown) {
    PxAddRef();
    *ppv = static_cast<IUnknown*>(&unknown_);
  } else if (Cached(iid, ppv) != S_OK) {
    void* real = nullptr;
    hr = identity_->QueryInterface(iid, &real);
    if (SUCCEEDED(hr)) hr = Adopt(iid, real, ppv);
  }
  if (SUCCEEDED(hr)) AddConnection(adopt);
  return hr;
}

HRESULT CvProxyManager::PxQueryInterface(REFIID iid, void** ppv) {
  return CvComBoundary([&] { return QueryBody(iid, ppv); });
}

HRESULT CvProxyManager::QueryBody(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == IID_CvProxyManager) {
    PxAddRef();
    *ppv = static_cast<CvProxySite*>(this);
    return S_OK;
  }
  // A disconnected manager answers from what it has, from any thread, and refuses the rest.
  const bool disconnected = disconnected_;
  if (!disconnected && CvCurrentApartment() != receiver_.Get()) return RPC_E_WRONG_THREAD;
  IUnknown* local = nullptr;
  if (iid == IID_IUnknown) local = &unknown_;
  if (iid == IID_IMultiQI) local = &multiQi_;
  if (iid == IID_IClientSecurity) local = &security_;
  if (local) {
    PxAddRef();
    *ppv = local;
    return S_OK;
  }
  if (Cached(iid, ppv) == S_OK) return S_OK;
  if (disconnected) return CO_E_OBJNOTCONNECTED;
  CvPxEntry entry;
  if (!CvPxFind(iid, &entry)) return E_NOINTERFACE;  // no proxy class: nothing to ask the object
  auto body = [&]() -> HRESULT {
    void* real = nullptr;
    HRESULT hr = identity_->QueryInterface(iid, &real);
    return FAILED(hr) ? hr : Adopt(iid, real, ppv);
  };
  return CvPxRun(this, body);
}

HRESULT CvProxyManager::PxCall(HRESULT (*fn)(void* ctx), void* ctx) {
  return CvComBoundary([&] { return CallBody(fn, ctx); });
}

HRESULT CvProxyManager::CallBody(HRESULT (*fn)(void* ctx), void* ctx) {
  if (disconnected_) return CO_E_OBJNOTCONNECTED;
  if (CvCurrentApartment() != receiver_.Get()) return RPC_E_WRONG_THREAD;
  // The thread that sent the message being handled waits for it: a call that needs it (or anything waiting on
  // it) would never return.
  if (InSendMessage()) return RPC_E_CANTCALLOUT_ININPUTSYNCCALL;
  IErrorInfo* error = nullptr;
  auto body = [&]() -> HRESULT {
    if (disconnected_) return CO_E_OBJNOTCONNECTED;
    IErrorInfo* saved = nullptr;  // the callee thread's own pending error object survives the call
    GetErrorInfo(0, &saved);
    HRESULT hr = fn(ctx);
    error = CvTakeErrorCopy();
    SetErrorInfo(0, saved);
    if (saved) saved->Release();
    return hr;
  };
  HRESULT hr = CvRunCallOnApartment(owner_.Get(), body);
  if (error) {
    SetErrorInfo(0, error);
    error->Release();
  }
  return hr;
}

HRESULT CvProxyManager::PxToCallee(REFIID iid, void** ppv) {
  auto* in = static_cast<IUnknown*>(*ppv);
  *ppv = nullptr;
  return CvMarshalBetween(in, iid, receiver_.Get(), owner_.Get(), ppv);
}

HRESULT CvProxyManager::PxToCaller(REFIID iid, void** ppv) {
  auto* in = static_cast<IUnknown*>(*ppv);
  *ppv = nullptr;
  HRESULT hr = CvMarshalBetween(in, iid, owner_.Get(), receiver_.Get(), ppv);
  in->Release();
  return hr;
}

HRESULT CvProxyManager::MultiQi::QueryMultipleInterfaces(ULONG cMQIs, MULTI_QI* pMQIs) {
  if (!cMQIs || !pMQIs) return E_INVALIDARG;
  ULONG answered = 0;
  for (ULONG i = 0; i < cMQIs; ++i) {
    pMQIs[i].pItf = nullptr;
    pMQIs[i].hr = pMQIs[i].pIID ? m->PxQueryInterface(*pMQIs[i].pIID, reinterpret_cast<void**>(&pMQIs[i].pItf))
                                : E_INVALIDARG;
    if (SUCCEEDED(pMQIs[i].hr)) ++answered;
  }
  if (answered == cMQIs) return S_OK;
  return answered ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

HRESULT CvProxyManager::Security::QueryBlanket(IUnknown*, DWORD* pAuthnSvc, DWORD* pAuthzSvc,
                                               OLECHAR** pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                               void** pAuthInfo, DWORD* pCapabilites) {
  if (pAuthnSvc) *pAuthnSvc = kAuthnWinNt;
  if (pAuthzSvc) *pAuthzSvc = 0;
  if (pServerPrincName) *pServerPrincName = nullptr;
  if (pAuthnLevel) *pAuthnLevel = m->authnLevel;
  if (pImpLevel) *pImpLevel = m->impLevel;
  if (pAuthInfo) *pAuthInfo = nullptr;
  if (pCapabilites) *pCapabilites = 0;
  return S_OK;
}

HRESULT CvProxyManager::Security::SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD dwAuthnLevel,
                                             DWORD dwImpLevel, void*, DWORD) {
  if (dwAuthnLevel != RPC_C_AUTHN_LEVEL_DEFAULT) m->authnLevel = dwAuthnLevel;
  if (dwImpLevel != RPC_C_IMP_LEVEL_DEFAULT) m->impLevel = dwImpLevel;
  return S_OK;
}

HRESULT CvProxyManager::Security::CopyProxy(IUnknown*, IUnknown** ppCopy) {
  if (ppCopy) *ppCopy = nullptr;
  return E_NOTIMPL;
}

bool CvProxiedObject(IUnknown* p, IUnknown** identity, CvApartment** owner) {
  *identity = nullptr;
  *owner = nullptr;
  CvProxyManager* m = CvProxyManager::Of(p);
  if (!m) return false;
  const bool connected = !m->Disconnected();
  if (connected) {
    *identity = m->Identity();
    *owner = m->Owner();
    CvAddRefApartment(*owner);
  }
  m->PxRelease();
  return connected;
}

bool CvProxyConnected(IUnknown* p) {
  CvProxyManager* m = CvProxyManager::Of(p);
  if (!m) return false;
  const bool connected = !m->Disconnected();
  m->PxRelease();
  return connected;
}
