#include "ApartmentPool.h"

#include "diag/CKsCrashReporter.h"
#include "diag/KsEntryGuards.h"
#include "KsThreadRecord.h"

#include <ComRuntime/Apartments.h>
#include <ComRuntime/Marshal.h>
#include <Com/ComPtr.h>
#include <Sync/Message.h>
#include <Sync/Sync.h>

#include <algorithm>
#include <chrono>
#include <future>

// Its load (live objects made here plus requests aimed here) is the thread record the apartment's thread is bound to.
struct ApartmentPool::Apartment : KsThreadRecord {
  std::thread thread;
  std::atomic<DWORD> threadId{0};
  std::atomic<bool> ended{false};
  HANDLE endedEvent = nullptr;    // manual-reset, set when the thread has left its apartment
  DWORD idleEnd = INFINITE;       // set before its first thread starts; INFINITE for the floor
};

namespace {

// The load of an apartment that is leaving for want of work: below any count a request could claim.
constexpr LONG kLeaving = -(1 << 30);

// An idle apartment leaves unless a request claimed it meanwhile.
bool Leave(std::atomic<LONG>& load) {
  LONG idle = 0;
  return load.compare_exchange_strong(idle, kLeaving);
}

// Serves the thread's messages until WM_QUIT, or until it has been idle for idleEnd and could leave.
void ServeMessages(std::atomic<LONG>& load, DWORD idleEnd) {
  MSG msg;
  if (idleEnd == INFINITE) {
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return;
  }
  for (;;) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      DispatchMessageW(&msg);
    } else if (MsgWaitForMultipleObjects(0, nullptr, FALSE, idleEnd, QS_ALLINPUT) == WAIT_TIMEOUT && Leave(load)) {
      return;
    }
  }
}

// One queued piece of work for an apartment, waited for by the thread that queued it.
struct ApartmentWork {
  std::function<HRESULT()> work;
  std::promise<HRESULT> done;
};

void RunWork(void* context) {
  auto* item = static_cast<ApartmentWork*>(context);
  item->done.set_value(item->work());
}

HRESULT Post(DWORD threadId, const std::function<HRESULT()>& work) {
  ApartmentWork item{work, {}};
  auto result = item.done.get_future();
  if (!CvPostThreadCall(threadId, &RunWork, &item)) return RPC_E_DISCONNECTED;
  return result.get();
}

}  // namespace

ApartmentPool::ApartmentPool(size_t count, std::function<void()> onStart, std::function<void()> onEnd, size_t limit,
                             DWORD idleEnd)
    : onStart_(std::move(onStart)), onEnd_(std::move(onEnd)), limit_(std::max<size_t>(limit, 1)), idleEnd_(idleEnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  apartments_.reserve(4 * count);
  for (size_t i = 0; i < count; ++i) {
    apartments_.push_back(std::make_shared<Apartment>());
    StartThread(apartments_.back());
  }
}

ApartmentPool::~ApartmentPool() {
  QuitApartments();
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& apartment : apartments_) {
    if (!apartment->thread.joinable()) continue;
    // A thread still inside a call after the stop's bounded wait is left to the process exit.
    if (WaitForSingleObject(apartment->endedEvent, kEndWait) == WAIT_OBJECT_0) {
      apartment->thread.join();
      CloseHandle(apartment->endedEvent);
    } else {
      apartment->thread.detach();  // its record stays with it
    }
  }
}

// Called with the mutex held; returns once the thread has its message queue, so that work can be posted to it.
void ApartmentPool::StartThread(const std::shared_ptr<Apartment>& apartment) {
  if (apartment->thread.joinable()) {
    apartment->thread.join();
    CloseHandle(apartment->endedEvent);
  }
  apartment->strongConnections = 0;
  apartment->ended = false;
  apartment->endedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::promise<DWORD> ready;
  auto id = ready.get_future();
  apartment->thread = std::thread([apartment, onStart = onStart_, onEnd = onEnd_, ready = std::move(ready)]() mutable {
    CvEnsureMessageQueue();
    KsPrepareThreadForCrashReports();
    ready.set_value(GetCurrentThreadId());
    KsGuardEntryPoint("ApartmentPool::Serve", [&] {
      Serve(std::move(apartment), std::move(onStart), std::move(onEnd));
      return S_OK;
    });
  });
  apartment->threadId = id.get();
}

void ApartmentPool::Serve(std::shared_ptr<Apartment> apartment, std::function<void()> onStart,
                          std::function<void()> onEnd) {
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  KsSetThreadRecord(apartment.get());
  if (SUCCEEDED(joined) && onStart) onStart();
  if (SUCCEEDED(joined)) ServeMessages(apartment->strongConnections, apartment->idleEnd);
  if (SUCCEEDED(joined) && onEnd) onEnd();
  KsSetThreadRecord(nullptr);
  // Leaving the apartment disconnects its objects: their clients' calls answer RPC_E_DISCONNECTED.
  if (SUCCEEDED(joined)) CoUninitialize();
  // Ended before the load is 0, so that no request claims the apartment in between (a leaving one's load was
  // below any claim until now).
  apartment->ended = true;
  apartment->strongConnections = 0;
  SetEvent(apartment->endedEvent);
}

std::atomic<LONG>* ApartmentPool::CurrentLoad() {
  KsThreadRecord* record = KsGetThreadRecord();
  return record ? &record->strongConnections : nullptr;
}

size_t ApartmentPool::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return apartments_.size();
}

size_t ApartmentPool::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(apartments_.begin(), apartments_.end(), [](const auto& apartment) {
    return apartment->thread.joinable() && !apartment->ended.load() && apartment->strongConnections.load() >= 0;
  }));
}

bool ApartmentPool::Claim(const std::shared_ptr<Apartment>& apartment, LONG threshold) {
  LONG load = apartment->strongConnections.load();
  for (;;) {
    if (load < 0 || apartment->ended.load()) {
      StartThread(apartment);  // waits for a leaving thread to be gone
      apartment->strongConnections.fetch_add(1);
      return true;
    }
    if (load > threshold) return false;
    // Fails when an object came or went, or the apartment began to leave: then look at it again.
    if (apartment->strongConnections.compare_exchange_weak(load, load + 1)) return true;
  }
}

void ApartmentPool::JoinLeftThreads() {
  for (auto& apartment : apartments_) {
    if (!apartment->ended.load() || !apartment->thread.joinable()) continue;
    apartment->thread.join();
    CloseHandle(apartment->endedEvent);
    apartment->endedEvent = nullptr;
  }
}

ApartmentPool::Apartment* ApartmentPool::Choose() {
  std::lock_guard<std::mutex> lock(mutex_);
  JoinLeftThreads();
  for (LONG threshold = 0;; ++threshold) {
    for (auto& apartment : apartments_) {
      if (Claim(apartment, threshold)) return apartment.get();
    }
    if (apartments_.size() < limit_) {
      apartments_.push_back(std::make_shared<Apartment>());
      Apartment* added = apartments_.back().get();
      added->idleEnd = idleEnd_;
      StartThread(apartments_.back());
      added->strongConnections.fetch_add(1);
      return added;
    }
    if (apartments_.empty()) return nullptr;
  }
}

HRESULT ApartmentPool::CreateInstance(CvCreateFunction create, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Apartment* apartment = Choose();
  if (!apartment) return E_FAIL;
  IStream* stream = nullptr;
  const HRESULT hr = Post(apartment->threadId, [&]() -> HRESULT {
    ComPtr<IUnknown> made;
    HRESULT made_hr = create(nullptr, iid, reinterpret_cast<void**>(&made));
    if (FAILED(made_hr)) return made_hr;
    return CoMarshalInterThreadInterfaceInStream(iid, made.Get(), &stream);
  });
  apartment->strongConnections.fetch_sub(1);  // the request; the object counts itself while it lives
  if (FAILED(hr)) return hr;
  return CoGetInterfaceAndReleaseStream(stream, iid, out);
}

HRESULT ApartmentPool::RunInApartment(const std::function<HRESULT()>& work) {
  DWORD threadId = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (apartments_.empty() || apartments_.front()->ended.load()) return E_FAIL;
    threadId = apartments_.front()->threadId;
  }
  return Post(threadId, work);
}

void ApartmentPool::QuitApartments() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& apartment : apartments_) {
    if (!apartment->ended.load()) {
      CvPostThreadCall(apartment->threadId, [](void*) { PostQuitMessage(0); }, nullptr);
    }
  }
}

bool ApartmentPool::WaitForApartments(DWORD milliseconds) {
  std::vector<HANDLE> events;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& apartment : apartments_) {
      if (apartment->thread.joinable()) events.push_back(apartment->endedEvent);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (HANDLE event : events) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (WaitForSingleObject(event, static_cast<DWORD>(std::max<long long>(0, left.count()))) != WAIT_OBJECT_0)
      return false;
  }
  return true;
}
