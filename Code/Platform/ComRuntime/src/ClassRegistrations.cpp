// The process's class registrations. One table for the process, guarded by one mutex; class objects are released
// outside it (a Release may run arbitrary code).
#include "ClassRegistrations.h"

#include "ApartmentState.h"
#include "RemoteLayerLoader.h"

#include <Base/Boundary.h>
#include <Base/CvLockGuard.h>
#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/RemoteHooks.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

struct Registration {
  DWORD cookie;
  CLSID clsid;
  ComPtr<IUnknown> object;
  DWORD context;
  DWORD flags;
  CvApartment* apartment;  // where the object was registered (and lives)
  bool suspended;          // LOCAL_SERVER only: not serving until resumed
  bool used;               // SINGLEUSE LOCAL_SERVER registration that served its one request
};

class ClassRegistrations {
 public:
  static ClassRegistrations& Instance() {
    static ClassRegistrations* instance = new ClassRegistrations;  // lives until exit; never destroyed
    return *instance;
  }

  DWORD Add(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, CvApartment* apartment) {
    CvLockGuard lock(mutex_);
    const DWORD cookie = nextCookie_++;
    const bool suspended = (flags & REGCLS_SUSPENDED) != 0;
    entries_.push_back({cookie, clsid, ComPtr<IUnknown>(object), context, flags & ~REGCLS_SUSPENDED, apartment,
                        suspended, false});
    Changed();
    return cookie;
  }

  // The removed object is handed to the caller so that it is released outside the lock. Only the registering
  // apartment may revoke (RPC_E_WRONG_THREAD for another, which revokes nothing).
  HRESULT Remove(DWORD cookie, CvApartment* caller, ComPtr<IUnknown>& removed) {
    CvLockGuard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->cookie != cookie) continue;
      if (it->apartment != caller) return RPC_E_WRONG_THREAD;
      removed = std::move(it->object);
      entries_.erase(it);
      Changed();
      return S_OK;
    }
    return CO_E_OBJNOTREG;
  }

  // Removes every registration of `ending`; the objects are handed out to be released outside the lock. The
  // count moves even when `ending` registered nothing: a class object found earlier may be a proxy into it.
  std::vector<ComPtr<IUnknown>> RemoveAll(CvApartment* ending) {
    std::vector<ComPtr<IUnknown>> removed;
    CvLockGuard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->apartment == ending) {
        removed.push_back(std::move(it->object));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    Changed();
    return removed;
  }

  void NoteChange() { Changed(); }

  void SetSuspended(bool suspended) {
    CvLockGuard lock(mutex_);
    for (auto& e : entries_) e.suspended = suspended;
    Changed();
  }

  std::vector<CLSID> LocalServerClasses() {
    CvLockGuard lock(mutex_);
    std::vector<CLSID> classes;
    for (auto& e : entries_) {
      if (e.context & CLSCTX_LOCAL_SERVER) classes.push_back(e.clsid);
    }
    return classes;
  }

  ULONG ChangeServerCount(int delta) {
    CvLockGuard lock(mutex_);
    if (delta > 0) return ++serverCount_;
    if (serverCount_ == 0) return 0;
    if (--serverCount_ == 0) {
      for (auto& e : entries_) e.suspended = true;
      Changed();
    }
    return serverCount_;
  }

  bool Find(REFCLSID clsid, DWORD ctx, CvApartment* caller, IUnknown** object, CvApartment** owner) {
    CvLockGuard lock(mutex_);
    Registration* hit = nullptr;
    auto ownApartment = [&](const Registration& r) { return OwnApartment(r, caller); };
    auto processWide = [&](const Registration& r) { return ProcessWide(r) && Reachable(r, caller); };
    if (ctx & CLSCTX_INPROC_SERVER) hit = Search(clsid, ownApartment);
    if (!hit && (ctx & CLSCTX_INPROC_SERVER)) hit = Search(clsid, processWide);
    if (!hit && (ctx & CLSCTX_LOCAL_SERVER)) {
      hit = Search(clsid, ServesLocal);
      if (hit && hit->flags == REGCLS_SINGLEUSE) {
        hit->used = true;
        Changed();
      }
    }
    if (!hit) return false;
    *object = hit->object.Get();
    (*object)->AddRef();
    *owner = hit->apartment;
    return true;
  }

  uint64_t Changes() const { return changes_.load(std::memory_order_acquire); }

 private:
  // Every change that could give a search another answer moves the count (under the lock, after the change).
  void Changed() { changes_.fetch_add(1, std::memory_order_acq_rel); }

  static bool OwnApartment(const Registration& r, CvApartment* caller) {
    return (r.context & CLSCTX_INPROC_SERVER) && (r.flags & REGCLS_MULTI_SEPARATE) && r.apartment == caller;
  }
  static bool ProcessWide(const Registration& r) {
    if (r.context & CLSCTX_INPROC_SERVER) return !(r.flags & REGCLS_MULTI_SEPARATE);
    return (r.context & CLSCTX_LOCAL_SERVER) && (r.flags & REGCLS_MULTIPLEUSE);
  }
  // In process, a class object an STA registered belongs to that apartment: another apartment does not see it
  // (asking its thread, which need not be serving calls, could wait for ever).
  static bool Reachable(const Registration& r, CvApartment* caller) {
    return r.apartment == caller || r.apartment->IsMta();
  }
  static bool ServesLocal(const Registration& r) {
    return (r.context & CLSCTX_LOCAL_SERVER) && !r.suspended && !r.used;
  }
  template <class Pred>
  Registration* Search(REFCLSID clsid, Pred&& pred) CV_REQUIRES(mutex_) {
    for (auto& e : entries_) {
      if (e.clsid == clsid && pred(e)) return &e;
    }
    return nullptr;
  }

  CvMutex mutex_;
  std::vector<Registration> entries_ CV_GUARDED_BY(mutex_);  // registration order
  DWORD nextCookie_ CV_GUARDED_BY(mutex_) = 1;
  ULONG serverCount_ CV_GUARDED_BY(mutex_) = 0;
  std::atomic<uint64_t> changes_{0};
};

// Other processes reach a LOCAL_SERVER registration through the remote layer (loaded for it when the program did
// not link it) once it serves (a suspended one when resumed, so a client that started the server waits for that);
// a registration the remote layer cannot publish is taken back.
HRESULT PublishLocalServerClass(REFCLSID clsid, DWORD context, DWORD flags, LPDWORD cookie) {
  if (!(context & CLSCTX_LOCAL_SERVER) || (flags & REGCLS_SUSPENDED)) return S_OK;
  const CvRemoteHooks* hooks = CvRemoteHooksLoadingTheLayer();
  if (!hooks || !hooks->localClassRegistered) return S_OK;
  const HRESULT hr = hooks->localClassRegistered(clsid);
  if (SUCCEEDED(hr)) return S_OK;
  ComPtr<IUnknown> removed;
  ClassRegistrations::Instance().Remove(*cookie, CvCurrentApartment(), removed);
  *cookie = 0;
  return hr;
}

}  // namespace

bool CvFindRegisteredClass(REFCLSID clsid, DWORD ctx, CvApartment* caller, IUnknown** object, CvApartment** owner) {
  return ClassRegistrations::Instance().Find(clsid, ctx, caller, object, owner);
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) {
  if (lpdwRegister) *lpdwRegister = 0;
  if (!pUnk || !lpdwRegister || !(dwClsContext & CLSCTX_ALL)) return E_INVALIDARG;
  CvApartment* apartment = CvCurrentApartment();
  if (!apartment) return CO_E_NOTINITIALIZED;
  const HRESULT added = CvComBoundary(
      [&] {
        *lpdwRegister = ClassRegistrations::Instance().Add(rclsid, pUnk, dwClsContext, flags, apartment);
        return S_OK;
      },
      E_OUTOFMEMORY);
  if (FAILED(added)) return added;
  return PublishLocalServerClass(rclsid, dwClsContext, flags, lpdwRegister);
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  ComPtr<IUnknown> removed;
  return ClassRegistrations::Instance().Remove(dwRegister, CvCurrentApartment(), removed);
}

uint64_t CvClassRegistrationChanges() { return ClassRegistrations::Instance().Changes(); }

void CvRevokeApartmentClasses(CvApartment* ending) { ClassRegistrations::Instance().RemoveAll(ending); }

void CvNoteActivationChange() { ClassRegistrations::Instance().NoteChange(); }

// A class that cannot be published (its record not written, e.g. on a full disk) is reachable in this process
// only: the server must hear of it, not report that it serves. Every class is still tried; the first failure is
// returned.
HRESULT CoResumeClassObjects() {
  ClassRegistrations::Instance().SetSuspended(false);
  const std::vector<CLSID> served = ClassRegistrations::Instance().LocalServerClasses();
  const CvRemoteHooks* hooks = served.empty() ? nullptr : CvRemoteHooksLoadingTheLayer();
  HRESULT result = S_OK;
  if (hooks && hooks->localClassRegistered) {
    for (const CLSID& clsid : served) {
      const HRESULT hr = hooks->localClassRegistered(clsid);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  return result;
}

HRESULT CoSuspendClassObjects() {
  ClassRegistrations::Instance().SetSuspended(true);
  return S_OK;
}

ULONG CoAddRefServerProcess() { return ClassRegistrations::Instance().ChangeServerCount(+1); }

ULONG CoReleaseServerProcess() { return ClassRegistrations::Instance().ChangeServerCount(-1); }
