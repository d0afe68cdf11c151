// CvApartment and the thread's membership: CoInitialize(Ex)/CoUninitialize, the implicit MTA, the host STA
// and the choice of the apartment an in-process object lives in.
#include "ApartmentState.h"

#include "ClassRegistrations.h"
#include "MessageFilter.h"

#include <ComRuntime/Apartments.h>

#include <Com/ComBase.h>
#include <Sync/Sync.h>

#include <future>
#include <mutex>
#include <thread>

namespace {

uint64_t NextApartmentSerial() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Guarded by gMutex: the process's first STA still alive (for objects without a threading model) and the
// runtime's host STA.
std::mutex gMutex;
CvApartment* gMainSta = nullptr;  // one reference held
CvApartment* gHostSta = nullptr;  // one reference held, never ends

// The calling thread's membership. count is the number of successful CoInitialize(Ex) calls not yet undone.
struct ThreadState {
  CvApartment* apartment = nullptr;  // STA: the thread's reference; MTA: the singleton
  int count = 0;
  int ole = 0;  // successful OleInitialize calls not yet undone (each also counts in count)
  bool pool = false;  // runtime pool thread: in the MTA without having joined
  ~ThreadState();
};
thread_local ThreadState tState;

constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

void LeaveApartment(ThreadState& t, bool pump) {
  CvApartment* a = t.apartment;
  t.apartment = nullptr;
  t.count = 0;
  t.ole = 0;
  if (!a) return;
  if (a->IsMta()) {
    // The last member gone and nothing hosted: the proxies the MTA received and the references the runtime
    // kept for its objects go back. Not under a lock (releasing calls other apartments): a thread that joins
    // the MTA at that very moment may see what it receives meanwhile disconnected.
    if (a->Leave() == 0 && !a->Held()) {
      CvReleaseApartmentObjects(a);
      CvNoteActivationChange();  // after the release: a mark taken before it must not stay equal
    }
    return;
  }
  CvReleaseApartmentObjects(a);
  CvRevokeApartmentClasses(a);
  CvDropMessageFilter();
  a->End();
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gMainSta == a) {
      gMainSta = nullptr;
      a->Release();
      CvNoteActivationChange();
    }
  }
  if (pump) CvPumpIncomingCalls();  // calls queued before the end now fail with RPC_E_DISCONNECTED
  a->Release();
}

ThreadState::~ThreadState() {
  // Normally the thread-end watch has left already (see ThreadEnd.cpp). Otherwise the queue went with the
  // thread: waiting callers see the thread's handle signalled.
  if (!pool) LeaveApartment(*this, false);
}

HANDLE DuplicateCurrentThread() {
  HANDLE real = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  return real;
}

// The runtime's STA for apartment-model objects created from the MTA (and model-less ones when no STA
// exists): a thread that serves its queue for the life of the process.
CvApartment* HostSta() {
  std::unique_lock<std::mutex> lock(gMutex);
  if (gHostSta) return gHostSta;
  lock.unlock();
  // The promise moves into the thread, so nothing the starter owns is touched once it has the answer.
  std::promise<CvApartment*> made;
  std::future<CvApartment*> answer = made.get_future();
  std::thread([made = std::move(made)]() mutable {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    made.set_value(tState.apartment);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }).detach();
  CvApartment* apartment = answer.get();
  lock.lock();
  if (!gHostSta) {
    apartment->AddRef();
    gHostSta = apartment;
  }
  return gHostSta;  // a racing second host thread stays idle
}

}  // namespace

CvApartment::CvApartment(bool mta, DWORD threadId, HANDLE thread)
    : mta_(mta), serial_(NextApartmentSerial()), threadId_(threadId), thread_(thread) {}

CvApartment::~CvApartment() {
  if (thread_) CloseHandle(thread_);
}

CvApartment* CvApartment::Mta() {
  static CvApartment* mta = new CvApartment(true, 0, nullptr);  // never destroyed: pool threads outlive main
  return mta;
}

CvApartment* CvApartment::NewSta() {
  CvEnsureMessageQueue();
  return new CvApartment(false, GetCurrentThreadId(), DuplicateCurrentThread());
}

void CvApartment::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

CvApartment* CvThreadApartment() { return tState.apartment; }

void CvMarkPoolThread() {
  tState.pool = true;
  tState.apartment = CvApartment::Mta();
  tState.count = 1;
}

CvApartment* CvCurrentApartment() {
  if (tState.apartment) return tState.apartment;
  CvApartment* mta = CvApartment::Mta();
  return mta->Exists() ? mta : nullptr;
}

CvApartment* CvHostApartmentFor(ThreadingModel model) {
  CvApartment* caller = CvCurrentApartment();
  if (!caller) return nullptr;
  switch (model) {
    case ThreadingModel::Both:
      return caller;
    case ThreadingModel::Free:
      CvApartment::Mta()->Hold();
      return CvApartment::Mta();
    case ThreadingModel::Apartment:
      return caller->IsMta() ? HostSta() : caller;
    case ThreadingModel::Main: {
      std::unique_lock<std::mutex> lock(gMutex);
      if (gMainSta && gMainSta->Alive()) return gMainSta;
    }
      return HostSta();
  }
  return nullptr;
}

static HRESULT CoInitializeExBody(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved || (dwCoInit & ~kKnownFlags)) return E_INVALIDARG;
  const bool sta = (dwCoInit & COINIT_APARTMENTTHREADED) != 0;
  ThreadState& t = tState;
  if (t.count > 0) {
    if (t.apartment->IsMta() == sta) return RPC_E_CHANGED_MODE;
    ++t.count;
    return S_FALSE;
  }
  CvPrepareOutgoingCalls();
  if (sta) {
    t.apartment = CvApartment::NewSta();
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gMainSta) {
      t.apartment->AddRef();
      gMainSta = t.apartment;
      CvNoteActivationChange();
    }
  } else {
    t.apartment = CvApartment::Mta();
    t.apartment->Join();
  }
  CvWatchThreadEnd();
  t.count = 1;
  return S_OK;
}

extern "C" HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  return CvComBoundary([&] { return CoInitializeExBody(pvReserved, dwCoInit); });
}

extern "C" HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CvLeaveApartmentAtThreadEnd() {
  // The queue still exists here: calls queued before the end are answered rather than dropped.
  if (!tState.pool) LeaveApartment(tState, true);
}

extern "C" void CoUninitialize() {
  ThreadState& t = tState;
  if (t.count == 0 || t.pool) return;
  if (--t.count == 0) LeaveApartment(t, true);
}

extern "C" HRESULT OleInitialize(LPVOID pvReserved) {
  HRESULT hr = CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(hr)) ++tState.ole;
  return hr;
}

// Undoes one successful OleInitialize only: after a failed one, the thread's COM stays as it was.
extern "C" void OleUninitialize() {
  if (tState.ole == 0) return;
  --tState.ole;
  CoUninitialize();
}

extern "C" HRESULT CoGetApartmentType(APTTYPE* pAptType, APTTYPEQUALIFIER* pAptQualifier) {
  if (!pAptType || !pAptQualifier) return E_INVALIDARG;
  *pAptType = APTTYPE_CURRENT;
  *pAptQualifier = APTTYPEQUALIFIER_NONE;
  CvApartment* a = CvCurrentApartment();
  if (!a) return CO_E_NOTINITIALIZED;
  if (a->IsMta()) {
    *pAptType = APTTYPE_MTA;
    if (!tState.apartment) *pAptQualifier = APTTYPEQUALIFIER_IMPLICIT_MTA;
    return S_OK;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  *pAptType = a == gMainSta ? APTTYPE_MAINSTA : APTTYPE_STA;
  return S_OK;
}
