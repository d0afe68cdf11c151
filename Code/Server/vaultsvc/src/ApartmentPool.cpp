#include "ApartmentPool.h"

#include <ComRuntime/Apartments.h>
#include <ComRuntime/Marshal.h>
#include <Com/ComPtr.h>
#include <Sync/Message.h>
#include <Sync/Sync.h>

#include <algorithm>
#include <chrono>
#include <future>

struct ApartmentPool::Apartment {
  std::thread thread;
  DWORD threadId = 0;
  std::atomic<int> load{0};
  HANDLE ended = nullptr;  // manual-reset event, set when the thread leaves its apartment
};

namespace {

thread_local std::atomic<int>* t_load = nullptr;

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

ApartmentPool::ApartmentPool(size_t count, std::function<void()> onStart, std::function<void()> onEnd)
    : onStart_(std::move(onStart)), onEnd_(std::move(onEnd)) {
  for (size_t i = 0; i < count; ++i) {
    auto apartment = std::make_unique<Apartment>();
    apartment->ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::promise<DWORD> ready;
    auto id = ready.get_future();
    Apartment* raw = apartment.get();
    apartment->thread = std::thread([this, raw, ready = std::move(ready)]() mutable {
      CvEnsureMessageQueue();
      ready.set_value(GetCurrentThreadId());
      Serve(raw, onStart_, onEnd_);
    });
    apartment->threadId = id.get();
    apartments_.push_back(std::move(apartment));
  }
}

ApartmentPool::~ApartmentPool() {
  QuitApartments();
  for (auto& apartment : apartments_) {
    // A thread still inside a call after the stop's bounded wait is left to the process exit.
    if (WaitForSingleObject(apartment->ended, 0) == WAIT_OBJECT_0) {
      apartment->thread.join();
    } else {
      apartment->thread.detach();
    }
    CloseHandle(apartment->ended);
  }
}

void ApartmentPool::Serve(Apartment* apartment, const std::function<void()>& onStart,
                          const std::function<void()>& onEnd) {
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  t_load = &apartment->load;
  if (SUCCEEDED(joined) && onStart) onStart();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  if (SUCCEEDED(joined) && onEnd) onEnd();
  t_load = nullptr;
  // Leaving the apartment disconnects its objects: their clients' calls answer RPC_E_DISCONNECTED.
  if (SUCCEEDED(joined)) CoUninitialize();
  SetEvent(apartment->ended);
}

std::atomic<int>* ApartmentPool::CurrentLoad() { return t_load; }

ApartmentPool::Apartment* ApartmentPool::LeastLoaded() {
  Apartment* best = nullptr;
  for (auto& apartment : apartments_) {
    if (WaitForSingleObject(apartment->ended, 0) == WAIT_OBJECT_0) continue;
    if (!best || apartment->load.load() < best->load.load()) best = apartment.get();
  }
  return best;
}

HRESULT ApartmentPool::CreateInstance(CvCreateFunction create, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Apartment* apartment = LeastLoaded();
  if (!apartment) return E_FAIL;
  IStream* stream = nullptr;
  const HRESULT hr = Post(apartment->threadId, [&]() -> HRESULT {
    ComPtr<IUnknown> made;
    HRESULT made_hr = create(nullptr, iid, reinterpret_cast<void**>(&made));
    if (FAILED(made_hr)) return made_hr;
    return CoMarshalInterThreadInterfaceInStream(iid, made.Get(), &stream);
  });
  if (FAILED(hr)) return hr;
  return CoGetInterfaceAndReleaseStream(stream, iid, out);
}

HRESULT ApartmentPool::RunInApartment(const std::function<HRESULT()>& work) {
  if (apartments_.empty()) return E_FAIL;
  return Post(apartments_.front()->threadId, work);
}

void ApartmentPool::QuitApartments() {
  for (auto& apartment : apartments_) {
    if (WaitForSingleObject(apartment->ended, 0) != WAIT_OBJECT_0) {
      CvPostThreadCall(apartment->threadId, [](void*) { PostQuitMessage(0); }, nullptr);
    }
  }
}

bool ApartmentPool::WaitForApartments(DWORD milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto& apartment : apartments_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (WaitForSingleObject(apartment->ended, static_cast<DWORD>(std::max<long long>(0, left.count()))) !=
        WAIT_OBJECT_0)
      return false;
  }
  return true;
}
