// The database preloader. At server start it opens every installed data store once in the background and has the
// engine load the data store's cache, so that the first client does not pay for it; the data store then stays
// open in a thread of its own until it is told to close (before a backup or an exclusive operation, or at the
// server's stop). The object layer reaches it through the program's export "GetDbLoader" (IDavDbLoader); the
// server module starts it, stops its controller, waits for its threads and cleans it up.
//
// Threads: a controller thread takes the queued requests one at a time from a completion port; each data store
// gets one load thread, a single-threaded apartment bound to the data store's load record, that opens the data
// store through the object layer and keeps it open. The loader lock guards the map of loads and the thread
// handles of the records; a load thread changes only its own record's flags (atomics).
//
// Registry: HKLM\<product root>\Installed DataStores\<data store>, DWORD "CacheLoad": absent or non-zero loads
// it, 0 does not; subkeys whose names begin with "_" are not data stores.
#pragma once

#include "CDavDbLoaderClient.h"

#include <Base/Errors.h>
#include <Base/Types.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CDavDbLoader final : public IDavDbLoader {
 public:
  // A data store whose engine answers "busy" is asked again this often, this far apart (about 30 minutes).
  static constexpr int kBusyAttempts = 360;
  static constexpr DWORD kBusyWait = 5000;
  // The cache-load mode the engine is asked for.
  static constexpr LONG kCacheLoadMode = 6;

  CDavDbLoader() = default;
  ~CDavDbLoader();
  CDavDbLoader(const CDavDbLoader&) = delete;
  CDavDbLoader& operator=(const CDavDbLoader&) = delete;

  // The program's loader (the one "GetDbLoader" hands out).
  static CDavDbLoader& Instance();

  // The address of the server's stopping flag (a byte, 1 once the server's stop has begun).
  HRESULT GetHandle(void** handle) override;
  // S_FALSE when the loader is not running; else queues a load (the data store's "CacheLoad" is read again).
  HRESULT LoadDataStore(const OLECHAR* dataStoreName, DWORD delayMs) override;
  // With thread: at once, whatever the running flag: the load thread of that name (if one runs) is asked to end
  // and its handle stored (the loader keeps owning it; null when none runs). Without: S_FALSE when not running,
  // else a queued close.
  HRESULT CloseDataStore(const OLECHAR* dataStoreName, HANDLE* thread) override;
  // S_FALSE when not running; else queues the end of every load thread.
  HRESULT Stop() override;

  // Starts the controller and queues a load for every installed data store to be loaded. A "CacheLoad" of another
  // type than DWORD fails it with ERROR_INVALID_DATA (the loads queued before stay queued).
  HRESULT Init();
  // The server's stop has begun (the flag GetHandle hands out).
  void SetStopping();
  // Takes no more requests, ends the controller and asks every load thread to end.
  void StopController();
  // Waits up to slice ms for the load threads (asking them to end), adding the time waited to *waited. 1 while
  // some still run, 0 when all have ended, an HRESULT when the wait failed.
  HRESULT WaitForLoadThreads(DWORD* waited, DWORD slice);
  // Closes the port and every handle and forgets the loads (after the controller was stopped).
  void Cleanup();

  // What the loader knows of one data store's load.
  struct LoadState {
    bool known = false;    // a record exists
    bool active = false;   // opening and loading the cache
    bool cached = false;   // open with its cache loaded
    bool running = false;  // serving its messages, open
    bool ended = false;    // its thread has ended
    HRESULT exitCode = S_OK;
    unsigned threads = 0;  // load threads started for it so far
  };
  LoadState State(const std::u16string& dataStoreName) const;

 private:
  struct Record;
  struct Request;

  HRESULT Post(Request* request);
  void Controller();
  // Starts the load thread of a request (none when the data store is loaded or loading). A failure to make the
  // record's event or the thread is returned.
  HRESULT Load(const Request& request);
  HRESULT ShutDown(const std::u16string& name, HANDLE* thread);
  void StopAllLoads();
  // Under the lock: posts WM_QUIT to a record's thread that serves its messages.
  static void PostQuit(Record& record);
  static unsigned ControllerThread(void* loader);
  static unsigned LoadThread(void* record);
  static HRESULT OpenAndServe(Record& record);

  std::atomic<unsigned char> stopping_{0};
  std::atomic<bool> running_{false};
  HANDLE port_ = nullptr;
  HANDLE controller_ = nullptr;
  mutable std::mutex lock_;  // the loader lock
  std::map<std::u16string, std::shared_ptr<Record>> loads_;
};
