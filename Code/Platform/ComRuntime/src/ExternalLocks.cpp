// CoLockObjectExternal: a lock is a strong external reference without a proxy. The first lock on an object
// takes one reference to it; each lock costs one AddConnection(EXTCONN_STRONG) and each unlock one
// ReleaseConnection(EXTCONN_STRONG, 0, fLastUnlockReleases); the last unlock releases the reference. The
// object's apartment ending, or CoDisconnectObject, drops the locks with the reference.
#include "ExternalLocks.h"

#include "ApartmentState.h"

#include <ComRuntime/Marshal.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

struct Lock {
  ULONG count;
  CvApartmentRef owner;
};

std::mutex gMutex;
std::map<IUnknown*, Lock>& Locks() {  // gMutex; by identity, each holding one reference to it
  static auto* locks = new std::map<IUnknown*, Lock>;
  return *locks;
}

ComPtr<IExternalConnection> ConnectionOf(IUnknown* identity) {
  ComPtr<IExternalConnection> ext;
  identity->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&ext));
  return ext;
}

void AddLock(IUnknown* identity, CvApartment* here) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto [it, made] = Locks().try_emplace(identity, Lock{0, CvApartmentRef(here)});
    if (made) identity->AddRef();
    ++it->second.count;
  }
  if (auto ext = ConnectionOf(identity)) ext->AddConnection(EXTCONN_STRONG, 0);
}

void RemoveLock(IUnknown* identity, BOOL lastUnlockReleases) {
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = Locks().find(identity);
    if (it == Locks().end()) return;
    last = --it->second.count == 0;
    if (last) Locks().erase(it);
  }
  if (auto ext = ConnectionOf(identity)) ext->ReleaseConnection(EXTCONN_STRONG, 0, lastUnlockReleases);
  if (last) identity->Release();
}

template <class Pred>
void DropWhere(Pred&& pred) {
  std::vector<IUnknown*> dropped;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    for (auto it = Locks().begin(); it != Locks().end();) {
      if (pred(it->first, it->second)) {
        dropped.push_back(it->first);
        it = Locks().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (IUnknown* identity : dropped) identity->Release();
}

HRESULT LockBody(IUnknown* pUnk, BOOL fLock, BOOL fLastUnlockReleases) {
  if (!pUnk) return E_INVALIDARG;
  CvApartment* here = CvCurrentApartment();
  if (!here) return CO_E_NOTINITIALIZED;
  ComPtr<IUnknown> identity;
  HRESULT hr = pUnk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  if (FAILED(hr)) return hr;
  if (fLock) {
    AddLock(identity.Get(), here);
  } else {
    RemoveLock(identity.Get(), fLastUnlockReleases);
  }
  return S_OK;
}

}  // namespace

void CvDropExternalLocksOf(IUnknown* identity) {
  DropWhere([&](IUnknown* key, const Lock&) { return key == identity; });
}

void CvDropExternalLocksIn(CvApartment* ending) {
  DropWhere([&](IUnknown*, const Lock& l) { return l.owner.Get() == ending; });
}

extern "C" HRESULT CoLockObjectExternal(IUnknown* pUnk, BOOL fLock, BOOL fLastUnlockReleases) {
  return CvComBoundary([&] { return LockBody(pUnk, fLock, fLastUnlockReleases); });
}
