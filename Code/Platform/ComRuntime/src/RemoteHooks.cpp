// The remote layer's seam (see <ComRuntime/RemoteHooks.h>): the installed hooks, and the apartment services
// the remote layer uses from outside the runtime.
#include <ComRuntime/RemoteHooks.h>

#include "ApartmentState.h"
#include "ClassRegistrations.h"

#include <ComRuntime/Activation.h>
#include <Com/StdInterfaces.h>
#include <Sync/Sync.h>

#include <atomic>

namespace {

std::atomic<const CvRemoteHooks*> gHooks{nullptr};

}  // namespace

void CvSetRemoteHooks(const CvRemoteHooks* hooks) { gHooks.store(hooks, std::memory_order_release); }

const CvRemoteHooks* CvGetRemoteHooks() { return gHooks.load(std::memory_order_acquire); }

bool CvCurrentRemoteCaller(CvCallerIdentity* out) {
  if (!out) return false;
  const CvRemoteHooks* hooks = CvGetRemoteHooks();
  if (hooks && hooks->currentCaller && hooks->currentCaller(out)) return true;
  return CvServingRemoteCallerFromAnotherApartment(out);
}

CvApartment* CvAcquireCurrentApartment() {
  CvApartment* apartment = CvCurrentApartment();
  if (apartment) apartment->AddRef();
  return apartment;
}

void CvAddRefApartment(CvApartment* apartment) {
  if (apartment) apartment->AddRef();
}

void CvReleaseApartment(CvApartment* apartment) {
  if (apartment) apartment->Release();
}

bool CvPostToApartment(CvApartment* apartment, void (*fn)(void*), void* ctx) {
  return apartment && apartment->Alive() && apartment->Post(fn, ctx);
}

bool CvApartmentAlive(CvApartment* apartment) { return apartment && apartment->Alive(); }

uint64_t CvApartmentSerial(const CvApartment* apartment) { return apartment ? apartment->Serial() : 0; }

void CvWaitServingCalls(HANDLE done) {
  CvAskShortSlice();
  CvApartment* self = CvThreadApartment();
  if (!self || self->IsMta()) {
    WaitForSingleObject(done, INFINITE);
    return;
  }
  // Other messages stay queued for the thread's own loop: the wait ends only for those that come after the
  // thread last looked at its queue, so it neither spins on them nor polls.
  for (;;) {
    const DWORD w = MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_CV_NEWINPUT);
    if (w == WAIT_OBJECT_0) return;
    if (w != WAIT_OBJECT_0 + 1) {
      // The message wait failed: the caller still may not leave before done, and the reply may need a call back
      // into this thread, so calls are still served while it waits.
      while (WaitForSingleObject(done, 1) == WAIT_TIMEOUT) CvPumpIncomingCalls();
      return;
    }
    CvPumpIncomingCalls();
  }
}

bool CvFindLocalServerClass(REFCLSID clsid, IUnknown** object, CvApartment** owner) {
  *object = nullptr;
  *owner = nullptr;
  if (!CvFindRegisteredClass(clsid, CLSCTX_LOCAL_SERVER, nullptr, object, owner)) return false;
  (*owner)->AddRef();
  return true;
}
