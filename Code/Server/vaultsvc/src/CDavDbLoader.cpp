#include "CDavDbLoader.h"

#include "CKSLocalServer.h"
#include "KsProductRoot.h"
#include "VaultServerErrorText.h"
#include "VaultServerLog.h"
#include "KsThreadRecord.h"
#include "edm/KsRetryWhileBusy.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Engine/EngineCodes.h>

#include <Base/Errors.h>
#include <Base/Time.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Registry/Registry.h>
#include <Sync/CompletionPort.h>
#include <Sync/Event.h>
#include <Sync/KernelObject.h>
#include <Sync/Message.h>
#include <Sync/Thread.h>
#include <Sync/Wait.h>

#include <algorithm>
#include <new>
#include <cstdio>
#include <vector>

// The load record of one data store: the thread record its load thread is bound to, and the state the controller,
// the closes and the waits share with that thread.
struct CDavDbLoader::Record : KsThreadRecord {
  std::atomic<bool> running{false};  // serving its messages with the data store open
  std::atomic<bool> ended{false};
  std::atomic<bool> active{false};   // opening and loading the cache
  std::atomic<bool> cached{false};
  std::atomic<HRESULT> exitCode{S_OK};
  HANDLE thread = nullptr;           // loader lock
  DWORD threadId = 0;                // loader lock
  BOOL quitPosted = FALSE;           // loader lock
  unsigned threads = 0;              // loader lock
  std::u16string name;
  DWORD delay = 0;
  HANDLE stopEvent = nullptr;        // manual reset: asks the load thread to end

  ~Record() {
    if (thread) CloseHandle(thread);
    if (stopEvent) CloseHandle(stopEvent);
  }
};

struct CDavDbLoader::Request {
  enum Kind { kLoad, kShutDown, kStop } kind;
  std::u16string name;
  bool recheck = false;  // a load asked for later: the data store's "CacheLoad" is read again
  DWORD delay = 0;
};

namespace {

// "KSEDM_E_UPGRADEFIRST": the data store must be upgraded before it is used.
constexpr HRESULT kUpgradeFirst = CV_HR(0x8004206E);
// A finishing load thread (closing its data store) is waited for this long before a new load of the same data store
// starts; one that takes longer leaves the request dropped.
constexpr DWORD kFinishingWait = 30000;


std::u16string DataStoresKey() { return std::u16string(KsGetProductRoot()) + u"\\Installed DataStores"; }

// Reads the data store's "CacheLoad" below its open key: S_OK with *load, or the failure (ERROR_INVALID_DATA as
// HRESULT for a value of another type than DWORD).
HRESULT ReadCacheLoad(HKEY dataStore, bool* load) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status =
      RegQueryValueExW(dataStore, u"CacheLoad", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    *load = true;
    return S_OK;
  }
  if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && type != REG_DWORD)) {
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  }
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  *load = value != 0;
  return S_OK;
}

// Whether a load asked for later should still happen: the data store is installed and its "CacheLoad" says so.
bool StillToLoad(const std::u16string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (DataStoresKey() + u"\\" + name).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  bool load = false;
  const HRESULT hr = ReadCacheLoad(key, &load);
  RegCloseKey(key);
  return SUCCEEDED(hr) && load;
}

// Waits for the stop event up to ms; *stop tells whether it was set. A failed wait is returned.
HRESULT StopAsked(HANDLE stopEvent, DWORD ms, bool* stop) {
  const DWORD result = WaitForSingleObject(stopEvent, ms);
  if (result == WAIT_FAILED) return HResultFromLastError();
  *stop = result == WAIT_OBJECT_0;
  return S_OK;
}

// Serves the thread's messages until WM_QUIT or the stop event.
void ServeUntilStopped(HANDLE stopEvent) {
  for (;;) {
    const DWORD result = MsgWaitForMultipleObjects(1, &stopEvent, FALSE, INFINITE, QS_ALLINPUT);
    if (result != WAIT_OBJECT_0 + 1) return;  // the stop event, or a failed wait
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      DispatchMessageW(&msg);
    }
  }
}

// The description of the calling thread's error information, else the code.
std::string ErrorText(HRESULT hr) {
  const std::string description = VaultServerErrorDescription();
  return description.empty() ? "error " + VaultServerCode(hr) : description;
}

}  // namespace

CDavDbLoader& CDavDbLoader::Instance() {
  static CDavDbLoader* loader = new CDavDbLoader;  // lives until the process exits, as its threads may
  return *loader;
}

CDavDbLoader::~CDavDbLoader() {
  StopController();
  DWORD waited = 0;
  while (WaitForLoadThreads(&waited, 1000) == 1 && waited < 30000) {
  }
  Cleanup();
}

HRESULT CDavDbLoader::GetHandle(void** handle) {
  if (!handle) return E_POINTER;
  *handle = &stopping_;
  return S_OK;
}

void CDavDbLoader::SetStopping() { stopping_ = 1; }

HRESULT CDavDbLoader::Post(Request* request) {
  if (!PostQueuedCompletionStatus(port_, 0, reinterpret_cast<ULONG_PTR>(request), nullptr)) {
    const HRESULT hr = HResultFromLastError();
    delete request;
    return hr;
  }
  return S_OK;
}

HRESULT CDavDbLoader::LoadDataStore(const OLECHAR* dataStoreName, DWORD delayMs) {
  if (!dataStoreName) return E_INVALIDARG;
  if (!running_) return S_FALSE;
  return Post(new Request{Request::kLoad, dataStoreName, true, delayMs});
}

HRESULT CDavDbLoader::CloseDataStore(const OLECHAR* dataStoreName, HANDLE* thread) {
  if (!dataStoreName) return E_INVALIDARG;
  if (thread) return ShutDown(dataStoreName, thread);
  if (!running_) return S_FALSE;
  return Post(new Request{Request::kShutDown, dataStoreName, false, 0});
}

HRESULT CDavDbLoader::Stop() {
  if (!running_) return S_FALSE;
  return Post(new Request{Request::kStop, {}, false, 0});
}

HRESULT CDavDbLoader::Init() {
  port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (!port_) return HResultFromLastError();
  controller_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CDavDbLoader::ControllerThread, this, 0, nullptr));
  if (!controller_) return E_FAIL;
  running_ = true;

  HKEY stores = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, DataStoresKey().c_str(), 0, KEY_READ, &stores);
  // A server without data stores has nothing to load.
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  HRESULT result = S_OK;
  for (DWORD index = 0;; ++index) {
    OLECHAR name[513];
    DWORD length = 513;
    status = RegEnumKeyExW(stores, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      result = HRESULT_FROM_WIN32(status);
      break;
    }
    if (name[0] == u'_') continue;  // a template, not a data store
    HKEY store = nullptr;
    status = RegOpenKeyExW(stores, name, 0, KEY_READ, &store);
    if (status != ERROR_SUCCESS) {
      result = HRESULT_FROM_WIN32(status);
      break;
    }
    bool load = false;
    result = ReadCacheLoad(store, &load);
    RegCloseKey(store);
    if (FAILED(result)) break;
    if (load) Post(new Request{Request::kLoad, name, false, 0});  // a failed post loses one preload only
  }
  RegCloseKey(stores);
  return result;
}

unsigned CDavDbLoader::ControllerThread(void* loader) {
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(joined)) {
    VaultServerLog("the cache loader cannot join the multithreaded apartment: " + VaultServerCode(joined));
    return 1;
  }
  static_cast<CDavDbLoader*>(loader)->Controller();
  CoUninitialize();
  return 0;
}

void CDavDbLoader::Controller() {
  for (;;) {
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    if (!GetQueuedCompletionStatus(port_, &bytes, &key, &overlapped, INFINITE) || key == 0) return;
    std::unique_ptr<Request> request(reinterpret_cast<Request*>(key));
    try {
      HRESULT hr = S_OK;
      switch (request->kind) {
        case Request::kLoad:
          hr = Load(*request);
          break;
        case Request::kShutDown:
          ShutDown(request->name, nullptr);
          break;
        case Request::kStop:
          StopAllLoads();
          break;
      }
      if (FAILED(hr)) {
        VaultServerLog("the cache loader could not serve a request for \"" + WideToUtf8(request->name) +
                       "\": " + VaultServerCode(hr));
      }
    } catch (const std::bad_alloc&) {
      VaultServerLog("the cache loader ran out of memory serving a request for \"" + WideToUtf8(request->name) + "\"");
    }
  }
}

HRESULT CDavDbLoader::Load(const Request& request) {
  if (request.recheck && !StillToLoad(request.name)) return S_OK;
  std::lock_guard<std::mutex> guard(lock_);
  std::shared_ptr<Record>& slot = loads_[request.name];
  if (!slot) {
    slot = std::make_shared<Record>();
    slot->name = request.name;
    slot->delay = request.delay;  // a record keeps the delay it was made with
    slot->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!slot->stopEvent) {
      const HRESULT hr = HResultFromLastError();
      loads_.erase(request.name);
      return hr;
    }
  }
  Record& record = *slot;
  if (record.active || record.cached) return S_OK;
  // A thread that has cleared both flags may still be closing its data store: the new load waits for it to end, so
  // that the record is never shared by two threads.
  if (record.thread) {
    if (WaitForSingleObject(record.thread, kFinishingWait) != WAIT_OBJECT_0) {
      VaultServerLog("the cache load of \"" + WideToUtf8(record.name) + "\" is still closing; a new load was dropped");
      return S_OK;
    }
    CloseHandle(record.thread);
    record.thread = nullptr;
  }
  record.threadId = 0;
  record.quitPosted = FALSE;
  record.exitCode = S_OK;
  record.running = record.ended = record.cached = false;
  record.strongConnections = 0;
  ResetEvent(record.stopEvent);
  // Active before the thread starts: a thread that ends at once must not find its flag set afterwards.
  record.active = true;
  auto* start = new std::shared_ptr<Record>(slot);
  unsigned id = 0;
  const uintptr_t thread = _beginthreadex(nullptr, 0, &CDavDbLoader::LoadThread, start, 0, &id);
  if (!thread) {
    delete start;
    record.active = false;
    return errno == EAGAIN ? HRESULT_FROM_WIN32(ERROR_TOO_MANY_TCBS) : E_FAIL;
  }
  record.thread = reinterpret_cast<HANDLE>(thread);
  record.threadId = id;
  ++record.threads;
  return S_OK;
}

void CDavDbLoader::PostQuit(Record& record) {
  if (!record.running) return;
  record.quitPosted = PostThreadMessageW(record.threadId, WM_QUIT, 0, 0);
  if (record.quitPosted) record.running = false;
}

HRESULT CDavDbLoader::ShutDown(const std::u16string& name, HANDLE* thread) {
  if (thread) *thread = nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto found = loads_.find(name);
  if (found == loads_.end()) return S_OK;
  Record& record = *found->second;
  if (!record.thread || record.ended) return S_OK;
  if (thread) *thread = record.thread;
  PostQuit(record);
  SetEvent(record.stopEvent);
  return S_OK;
}

void CDavDbLoader::StopAllLoads() {
  auto live = [](const Record& record) { return record.thread && !record.ended; };
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [name, record] : loads_) {
      if (!live(*record)) continue;
      PostQuit(*record);
      SetEvent(record->stopEvent);
    }
  }
  for (int pass = 0; pass < 5; ++pass) {
    bool all = true;
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (auto& [name, record] : loads_) {
        if (!live(*record) || !record->running) continue;
        PostQuit(*record);
        all = all && record->quitPosted;
      }
    }
    if (all) return;
    Sleep(50);
  }
}

void CDavDbLoader::StopController() {
  running_ = false;
  DWORD code = 0;
  if (port_ && controller_ && GetExitCodeThread(controller_, &code) && code == STILL_ACTIVE) {
    PostQueuedCompletionStatus(port_, 0, 0, nullptr);
  }
  StopAllLoads();
}

HRESULT CDavDbLoader::WaitForLoadThreads(DWORD* waited, DWORD slice) {
  std::vector<HANDLE> handles;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [name, record] : loads_) {
      if (!record->thread) continue;
      SetEvent(record->stopEvent);
      if (WaitForSingleObject(record->thread, 0) == WAIT_OBJECT_0) {
        CloseHandle(record->thread);
        record->thread = nullptr;
        record->threadId = 0;
      } else {
        handles.push_back(record->thread);
      }
    }
  }
  if (handles.empty()) return 0;
  const size_t groups = (handles.size() + MAXIMUM_WAIT_OBJECTS - 1) / MAXIMUM_WAIT_OBJECTS;
  const DWORD each = std::max<DWORD>(1, static_cast<DWORD>(slice / groups));
  for (size_t first = 0; first < handles.size(); first += MAXIMUM_WAIT_OBJECTS) {
    const DWORD count = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, handles.size() - first));
    const DWORD result = WaitForMultipleObjects(count, handles.data() + first, TRUE, each);
    if (waited) *waited += each;
    if (result == WAIT_TIMEOUT) return 1;
    if (result == WAIT_FAILED) return HResultFromLastError();
  }
  return 0;
}

void CDavDbLoader::Cleanup() {
  if (controller_) {
    // The controller was told to end; a request it still serves is waited for before its port goes.
    WaitForSingleObject(controller_, kFinishingWait);
    CloseHandle(controller_);
    controller_ = nullptr;
  }
  if (port_) {
    // Requests queued after the controller ended are dropped with the port.
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    while (GetQueuedCompletionStatus(port_, &bytes, &key, &overlapped, 0)) delete reinterpret_cast<Request*>(key);
    CloseHandle(port_);
    port_ = nullptr;
  }
  std::lock_guard<std::mutex> guard(lock_);
  loads_.clear();  // each record closes its handles
}

CDavDbLoader::LoadState CDavDbLoader::State(const std::u16string& dataStoreName) const {
  std::lock_guard<std::mutex> guard(lock_);
  LoadState state;
  auto found = loads_.find(dataStoreName);
  if (found == loads_.end()) return state;
  const Record& record = *found->second;
  state.known = true;
  state.active = record.active;
  state.cached = record.cached;
  state.running = record.running;
  state.ended = record.ended;
  state.exitCode = record.exitCode;
  state.threads = record.threads;
  return state;
}

unsigned CDavDbLoader::LoadThread(void* start) {
  std::shared_ptr<Record> record = std::move(*static_cast<std::shared_ptr<Record>*>(start));
  delete static_cast<std::shared_ptr<Record>*>(start);
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string failure;  // why the data store could not be loaded, taken while the thread's error object is there
  if (FAILED(result)) {
    VaultServerLog("the cache loader cannot start an apartment for \"" + WideToUtf8(record->name) +
                   "\": " + VaultServerCode(result));
  } else {
    KsSetThreadRecord(record.get());
    try {
      result = OpenAndServe(*record);
    } catch (const std::bad_alloc&) {
      result = E_OUTOFMEMORY;
    }
    if (FAILED(result)) failure = VaultServerFailure(result);
    KsSetThreadRecord(nullptr);
    CoUninitialize();
  }
  if (FAILED(result)) {
    VaultServerLog("data store \"" + WideToUtf8(record->name) + "\" could not be loaded: " +
                   (failure.empty() ? VaultServerCode(result) : failure));
  }
  record->exitCode = result;
  record->running = record->active = record->cached = false;
  record->strongConnections = 0;
  record->ended = true;
  return FAILED(result) ? static_cast<unsigned>(result) : 0;
}

HRESULT CDavDbLoader::OpenAndServe(Record& record) {
  bool stop = false;
  if (record.delay) {
    const HRESULT waited = StopAsked(record.stopEvent, record.delay, &stop);
    if (FAILED(waited)) return waited;
  }
  if (stop) {
    record.active = false;
    return S_OK;
  }
  // The object layer's server (aggregated in a local-server object), made on this thread: the data store's
  // objects live here, in this apartment.
  ComPtr<IKSServer> server;
  HRESULT hr = CvCreator<CKSLocalServer>::CreateInstance(nullptr, IID_IKSServer, reinterpret_cast<void**>(&server));
  if (FAILED(hr)) return hr;
  ComPtr<IKSDataStore> store;
  hr = server->GetDataStore(BStr(record.name).Get(), &store);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> section;
  hr = edm::KsRetryWhileBusy(
      [&] { return store->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section); }, kBusyAttempts,
      [&] {
        const HRESULT waited = StopAsked(record.stopEvent, kBusyWait, &stop);
        return FAILED(waited) ? waited : stop ? S_FALSE : S_OK;
      });
  if (stop) {
    record.active = false;
    return S_OK;
  }
  bool cancelled = false;
  if (SUCCEEDED(hr)) {
    ComPtr<IKSExtendedSection> extended;
    ComPtr<IKSCompoundItemService> engine;
    hr = section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended));
    if (SUCCEEDED(hr)) hr = extended->get_CompoundItemService(&engine);
    if (SUCCEEDED(hr)) hr = engine->PreloadCache(kCacheLoadMode, record.stopEvent);
    if (hr == KSCI_E_ABORTED) {
      cancelled = true;  // the stop event was set during the load
      hr = S_OK;
    } else if (SUCCEEDED(hr)) {
      record.cached = true;
      VaultServerLog("the cache of data store \"" + WideToUtf8(record.name) + "\" is loaded");
    }
  }
  record.active = false;
  if (SUCCEEDED(hr) && !cancelled) {
    record.running = true;
    if (WaitForSingleObject(record.stopEvent, 0) != WAIT_OBJECT_0) ServeUntilStopped(record.stopEvent);
    record.running = false;
  } else if (hr == kUpgradeFirst || hr == KSOM_E_MUSTUPGRADEFIRST) {
    VaultServerLog("Cache loader for Vault " + WideToUtf8(record.name) + ": " + ErrorText(hr));
    hr = S_FALSE;
  }
  record.cached = false;
  // Releasing the section closes the data store.
  return hr;
}
