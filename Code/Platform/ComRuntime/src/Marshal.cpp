// Handing interface pointers between apartments: CvMarshalBetween (the one path every hand-over takes),
// marshal packets over streams, disconnection and proxy blankets.
#include "ProxyManager.h"

#include "ExternalLocks.h"
#include "FreeThreadedMarshaler.h"
#include "MarshalPackets.h"

#include <ComRuntime/Marshal.h>
#include <ComRuntime/RemoteHooks.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/Streams.h>

#include <utility>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// A marshal packet: a process-local token naming an entry of the packet table.
struct PacketBytes {
  DWORD magic;
  DWORD flags;
  ULONGLONG id;
};
constexpr DWORD kMagic = 0x504D5643;  // "CVMP"
static_assert(sizeof(PacketBytes) == kCvStandardPacketSize);

// An object waiting in the packet table: its interface (a reference owned by the entry) and apartment.
// A table-weak packet keeps its object only until it is first unmarshalled into another apartment: its
// reference then goes to that proxy manager, and the packet reaches the object through the managers made from
// it (`servers`, not owned: each leaves the list as it goes), so the object ends with its last proxy. An
// object that counts its connections (IExternalConnection) decides its end itself: its table-weak packet keeps
// it until the packet is released. A table-weak packet of a proxy holds nothing from the start: it is served
// by that proxy's manager (and the managers made from it) only, and ends with them.
struct Packet {
  IUnknown* object;  // null for a table-weak packet once its reference went to a proxy manager
  IID iid;
  CvApartmentRef owner;
  DWORD flags;
  std::vector<CvProxyManager*> servers;
  ULONGLONG id = 0;
};

std::mutex gPacketMutex;
ULONGLONG gNextPacket = 1;  // gPacketMutex
std::map<ULONGLONG, Packet>& Packets() {  // gPacketMutex
  static auto* packets = new std::map<ULONGLONG, Packet>;
  return *packets;
}

bool Strong(DWORD flags) { return flags != MSHLFLAGS_TABLEWEAK; }

bool CountsConnections(IUnknown* object) {
  ComPtr<IExternalConnection> ext;
  return SUCCEEDED(object->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&ext)));
}

void AddStrongConnection(IUnknown* object) {
  ComPtr<IExternalConnection> ext;
  if (SUCCEEDED(object->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&ext))))
    ext->AddConnection(EXTCONN_STRONG, 0);
}

void ReleaseStrongConnection(IUnknown* object) {
  ComPtr<IExternalConnection> ext;
  if (SUCCEEDED(object->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&ext))))
    ext->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
}

// A live, connected server of a table-weak packet (one reference for the caller), or null. Called with
// gPacketMutex held; references to refused servers are handed back in `drop` to be released outside it.
CvProxyManager* LiveServer(const Packet& p, std::vector<CvProxyManager*>& drop) {
  for (CvProxyManager* m : p.servers) {
    if (!m->TryAddRef()) continue;
    if (!m->Disconnected()) return m;
    drop.push_back(m);
  }
  return nullptr;
}

// Reads a packet and takes it from the table (normal packets, or always when `remove`), else copies it with
// a reference of its own: to the object, or for a table-weak packet that gave its reference away, to a live
// manager serving it (*server; CO_E_OBJNOTCONNECTED when none is left).
HRESULT ReadPacket(IStream* stm, bool remove, Packet* out, bool* removed, CvProxyManager** server = nullptr) {
  if (!stm) return E_INVALIDARG;
  PacketBytes bytes{};
  HRESULT hr = CvReadExact(stm, &bytes, sizeof bytes);
  if (FAILED(hr)) return hr;
  if (bytes.magic != kMagic) return E_INVALIDARG;
  std::vector<CvProxyManager*> drop;
  {
    std::lock_guard<std::mutex> lock(gPacketMutex);
    auto it = Packets().find(bytes.id);
    if (it == Packets().end()) return CO_E_OBJNOTCONNECTED;
    *out = it->second;
    out->id = bytes.id;
    *removed = remove || it->second.flags == MSHLFLAGS_NORMAL;
    if (*removed) {
      Packets().erase(it);
    } else if (out->object) {
      out->object->AddRef();
    } else {
      *server = LiveServer(it->second, drop);
      hr = *server ? S_OK : CO_E_OBJNOTCONNECTED;
    }
  }
  for (CvProxyManager* m : drop) m->PxRelease();
  return hr;
}

// Owner's thread, after a table-weak packet was unmarshalled into another apartment as proxy `made`: the
// packet's reference (on its first such unmarshal) goes to the proxy's manager, which serves the packet.
void ServeFromProxy(ULONGLONG id, void* made) {
  CvProxyManager* m = made ? CvProxyManager::Of(static_cast<IUnknown*>(made)) : nullptr;
  if (!m) return;
  IUnknown* taken = nullptr;
  {
    std::lock_guard<std::mutex> lock(gPacketMutex);
    auto it = Packets().find(id);
    if (it != Packets().end()) {
      Packet& p = it->second;
      taken = std::exchange(p.object, nullptr);
      if (std::find(p.servers.begin(), p.servers.end(), m) == p.servers.end()) p.servers.push_back(m);
      m->ServeWeakPacket();
    }
  }
  if (taken) m->TakeOverReference(taken);
  m->PxRelease();
}

// Owner's thread: ends a packet taken from the table (its connection already taken over when `adopted`).
void DropPacket(const Packet& p, bool adopted = false) {
  if (!p.object) return;
  if (Strong(p.flags) && !adopted) ReleaseStrongConnection(p.object);
  p.object->Release();
}

}  // namespace

void CvForgetWeakPacketServer(CvProxyManager* m) {
  std::lock_guard<std::mutex> lock(gPacketMutex);
  for (auto& [id, p] : Packets()) std::erase(p.servers, m);
}

void CvReleaseApartmentObjects(CvApartment* ending) {
  CvProxyManager::DisconnectApartment(ending);
  CvDropExternalLocksIn(ending);
  std::vector<IUnknown*> dropped;
  {
    std::lock_guard<std::mutex> lock(gPacketMutex);
    auto& packets = Packets();
    for (auto it = packets.begin(); it != packets.end();) {
      if (it->second.owner.Get() == ending) {
        dropped.push_back(it->second.object);
        it = packets.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (IUnknown* object : dropped)
    if (object) object->Release();  // as disconnection: the object's connections end with it
}

HRESULT CvMarshalBetween(IUnknown* obj, REFIID iid, CvApartment* owner, CvApartment* receiver, void** ppv) {
  return CvComBoundary([&] {
    // An object with its own marshaler crosses as that marshaler says; packets of the standard marshaler
    // (CvMarshalAdopting) always give proxies.
    HRESULT hr = S_OK;
    if (ppv) *ppv = nullptr;
    if (ppv && obj && owner && receiver && owner != receiver &&
        CvHandOverCustom(obj, iid, receiver, ppv, &hr))
      return hr;
    return CvMarshalAdopting(obj, iid, owner, receiver, ppv, nullptr);
  });
}

HRESULT CvMarshalAdopting(IUnknown* obj, REFIID iid, CvApartment* owner, CvApartment* receiver, void** ppv,
                          bool* adopted) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!obj || !owner || !receiver) return E_POINTER;
  if (owner == receiver) return obj->QueryInterface(iid, ppv);
  if (CvProxyManager* m = CvProxyManager::Of(obj)) {
    // A proxy travels as its object: unwrapped at home, else handed over by the object's own apartment.
    ComPtr<IUnknown> identity;
    HRESULT hr = CO_E_OBJNOTCONNECTED;
    if (!m->Disconnected()) {
      identity = m->Identity();
      CvApartment* home = m->Owner();
      auto body = [&]() -> HRESULT { return CvMarshalBetween(identity.Get(), iid, home, receiver, ppv); };
      hr = CvRunOnApartment(home, body);
    }
    m->PxRelease();
    return hr;
  }
  // An object aggregating the free-threaded marshaler is used from every apartment as it is.
  if (CvIsFreeThreaded(obj, iid)) return obj->QueryInterface(iid, ppv);
  ComPtr<IUnknown> identity;
  HRESULT hr = obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  if (FAILED(hr)) return hr;
  CvProxyManager* m = CvProxyManager::For(identity.Get(), owner, receiver);
  if (!m) return E_OUTOFMEMORY;
  hr = m->HandOut(iid, ppv, adopted != nullptr);
  if (adopted) *adopted = SUCCEEDED(hr);
  m->PxRelease();
  return hr;
}

// Adds a packet to the table and writes its token; the packet is taken out again when the write fails.
static HRESULT WritePacket(IStream* pStm, Packet packet, CvProxyManager* server) {
  PacketBytes bytes{kMagic, packet.flags, 0};
  {
    std::lock_guard<std::mutex> lock(gPacketMutex);
    bytes.id = gNextPacket++;
    Packet& added = Packets().emplace(bytes.id, std::move(packet)).first->second;
    if (server) {
      added.servers.push_back(server);
      server->ServeWeakPacket();
    }
  }
  HRESULT hr = pStm->Write(&bytes, sizeof bytes, nullptr);
  if (FAILED(hr)) {
    std::lock_guard<std::mutex> lock(gPacketMutex);
    Packets().erase(bytes.id);
  }
  return hr;
}

// A table-weak packet of a proxy: served by the proxy's manager alone, so it keeps nothing alive.
static HRESULT MarshalProxyWeak(IStream* pStm, REFIID riid, CvProxyManager* m) {
  HRESULT hr = CO_E_OBJNOTCONNECTED;
  if (!m->Disconnected())
    hr = WritePacket(pStm, Packet{nullptr, riid, CvApartmentRef(m->Owner()), MSHLFLAGS_TABLEWEAK, {}, 0}, m);
  m->PxRelease();
  return hr;
}

HRESULT CvStdMarshalInterface(IStream* pStm, REFIID riid, IUnknown* pUnk, DWORD mshlflags) {
  if (!pStm || !pUnk || mshlflags > MSHLFLAGS_TABLEWEAK) return E_INVALIDARG;
  CvApartment* here = CvCurrentApartment();
  if (!here) return CO_E_NOTINITIALIZED;
  if (mshlflags == MSHLFLAGS_TABLEWEAK)
    if (CvProxyManager* m = CvProxyManager::Of(pUnk)) return MarshalProxyWeak(pStm, riid, m);
  ComPtr<IUnknown> object;
  HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  // The connection comes first: a packet in the table may be unmarshalled (and its connection taken) at once.
  if (Strong(mshlflags)) AddStrongConnection(pUnk);
  hr = WritePacket(pStm, Packet{object.Get(), riid, CvApartmentRef(here), mshlflags, {}, 0}, nullptr);
  if (FAILED(hr)) {
    if (Strong(mshlflags)) ReleaseStrongConnection(pUnk);
    return hr;
  }
  object.Detach();
  return S_OK;
}

// A table-weak packet that gave its reference away: handed over through a live manager serving it.
static HRESULT UnmarshalThroughServer(const Packet& p, CvProxyManager* server, REFIID riid, CvApartment* here,
                                      LPVOID* ppv) {
  auto body = [&]() -> HRESULT {
    HRESULT result = server->Disconnected()
                         ? CO_E_OBJNOTCONNECTED
                         : CvMarshalAdopting(server->Identity(), riid, server->Owner(), here, ppv, nullptr);
    if (SUCCEEDED(result)) ServeFromProxy(p.id, *ppv);
    return result;
  };
  HRESULT hr = CvRunOnApartment(server->Owner(), body);
  server->PxRelease();
  return hr;
}

HRESULT CvStdUnmarshalInterface(IStream* pStm, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  CvApartment* here = CvCurrentApartment();
  if (!here) return CO_E_NOTINITIALIZED;
  Packet p{};
  bool removed = false;
  CvProxyManager* server = nullptr;
  HRESULT hr = ReadPacket(pStm, false, &p, &removed, &server);
  if (FAILED(hr)) return hr;
  if (server) return UnmarshalThroughServer(p, server, riid, here, ppv);
  auto body = [&]() -> HRESULT {
    bool adopted = false;
    const bool adopt = removed && Strong(p.flags);
    HRESULT result = CvMarshalAdopting(p.object, riid, p.owner.Get(), here, ppv, adopt ? &adopted : nullptr);
    if (removed) {
      DropPacket(p, adopted);
    } else {
      const bool handOn = SUCCEEDED(result) && p.flags == MSHLFLAGS_TABLEWEAK && p.owner.Get() != here &&
                          !CountsConnections(p.object);
      p.object->Release();
      if (handOn) ServeFromProxy(p.id, *ppv);
    }
    return result;
  };
  return CvRunOnApartment(p.owner.Get(), body);
}

HRESULT CvStdReleaseMarshalData(IStream* pStm) {
  if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
  Packet p{};
  bool removed = false;
  HRESULT hr = ReadPacket(pStm, true, &p, &removed);
  if (FAILED(hr)) return hr;
  auto body = [&]() -> HRESULT {
    DropPacket(p);
    return S_OK;
  };
  CvRunOnApartment(p.owner.Get(), body);
  return S_OK;
}

extern "C" HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown* pUnk, IStream** ppStm) {
  if (!ppStm) return E_INVALIDARG;
  *ppStm = nullptr;
  ComPtr<IStream> stm;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stm);
  if (FAILED(hr)) return hr;
  hr = CoMarshalInterface(stm.Get(), riid, pUnk, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL);
  if (FAILED(hr)) return hr;
  LARGE_INTEGER start{};
  stm->Seek(start, STREAM_SEEK_SET, nullptr);
  *ppStm = stm.Detach();
  return S_OK;
}

extern "C" HRESULT CoGetInterfaceAndReleaseStream(IStream* pStm, REFIID iid, LPVOID* ppv) {
  if (!pStm) return E_INVALIDARG;
  HRESULT hr = CoUnmarshalInterface(pStm, iid, ppv);
  pStm->Release();
  return hr;
}

static HRESULT CoDisconnectObjectBody(IUnknown* pUnk) {
  if (!pUnk) return E_INVALIDARG;
  if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
  ComPtr<IUnknown> identity;
  HRESULT hr = pUnk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  if (FAILED(hr)) return hr;
  CvProxyManager::DisconnectAll(identity.Get());
  CvDropExternalLocksOf(identity.Get());
  const CvRemoteHooks* hooks = CvGetRemoteHooks();
  if (hooks && hooks->disconnectObject) hooks->disconnectObject(identity.Get());
  return S_OK;
}

extern "C" HRESULT CoDisconnectObject(IUnknown* pUnk, DWORD) {
  return CvComBoundary([&] { return CoDisconnectObjectBody(pUnk); });
}

extern "C" HRESULT CoQueryProxyBlanket(IUnknown* pProxy, DWORD* pwAuthnSvc, DWORD* pAuthzSvc,
                                       LPOLESTR* pServerPrincName, DWORD* pAuthnLevel, DWORD* pImpLevel,
                                       void** pAuthInfo, DWORD* pCapabilites) {
  if (!pProxy) return E_INVALIDARG;
  ComPtr<IClientSecurity> security;
  HRESULT hr = pProxy->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security));
  if (FAILED(hr)) return hr;
  return security->QueryBlanket(pProxy, pwAuthnSvc, pAuthzSvc, pServerPrincName, pAuthnLevel, pImpLevel,
                                pAuthInfo, pCapabilites);
}

extern "C" HRESULT CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                     LPOLESTR pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                     void* pAuthInfo, DWORD dwCapabilities) {
  if (!pProxy) return E_INVALIDARG;
  ComPtr<IClientSecurity> security;
  HRESULT hr = pProxy->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security));
  if (FAILED(hr)) return hr;
  return security->SetBlanket(pProxy, dwAuthnSvc, dwAuthzSvc, pServerPrincName, dwAuthnLevel, dwImpLevel,
                              pAuthInfo, dwCapabilities);
}
