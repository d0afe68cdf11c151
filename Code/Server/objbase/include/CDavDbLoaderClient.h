// The library's side of the host's database loader. Inside the vault server the host program exports
// "GetDbLoader", which hands out its loader; elsewhere there is none, and closing a data store's database falls
// back to two named events that the process holding the database serves: "DAVShutdown_<name>" is set, then
// "DAVDatabaseClosed_<name>" is awaited (both upper-cased, backslashes as '_').
//
// Threads: the operations run on the caller's thread; the waits pump the thread's messages so a
// single-threaded apartment stays responsive.
#pragma once

#include <Base/Types.h>

// The host's loader: a plain interface (no reference counting; the host owns it). Results: 0 done, 1 the
// loader is not running, a negative HRESULT for other failures.
struct IDavDbLoader {
  virtual HRESULT GetHandle(void** handle) = 0;
  virtual HRESULT LoadDataStore(const OLECHAR* dataStoreName, DWORD delayMs) = 0;
  // With thread: at once, *thread null first, then the handle of a running load thread for that name (the
  // loader keeps owning it), which is asked to end. Without: a queued close request.
  virtual HRESULT CloseDataStore(const OLECHAR* dataStoreName, HANDLE* thread) = 0;
  virtual HRESULT Stop() = 0;

 protected:
  ~IDavDbLoader() = default;
};

// The export of the host program.
using KsGetDbLoaderFunction = IDavDbLoader* (*)();

class CDavDbLoaderClient final : public IDavDbLoader {
 public:
  // loader: the host's loader or null. The waits end idleMs after the last message that arrived (30 s) and
  // never later than totalMs after they began (5 minutes), so a steady stream of messages cannot hold the
  // caller forever.
  explicit CDavDbLoaderClient(IDavDbLoader* loader, DWORD idleMs = 30000, DWORD totalMs = 300000);

  // Forwarded unchanged; without a loader GetHandle gives E_FAIL and the others 1.
  HRESULT GetHandle(void** handle) override;
  HRESULT LoadDataStore(const OLECHAR* dataStoreName, DWORD delayMs) override;
  HRESULT CloseDataStore(const OLECHAR* dataStoreName, HANDLE* thread) override;
  HRESULT Stop() override;

  IDavDbLoader* Loader() const { return loader_; }
  // Asks the loader to load the data store's database after delayMs; the result is not examined.
  void LoadDatabase(const OLECHAR* dataStoreName, DWORD delayMs);
  // Returns when the database is closed, when the wait gives up, or at once when nobody can be asked.
  void CloseDatabaseInServer(const OLECHAR* dataStoreName);
  // Waits for handle as described above. WAIT_OBJECT_0 when it was signalled, else WAIT_TIMEOUT/WAIT_FAILED.
  DWORD PumpingWait(HANDLE handle);

 private:
  void CloseThroughEvents(const OLECHAR* dataStoreName);

  IDavDbLoader* loader_;
  DWORD idleMs_;
  DWORD totalMs_;
};

// "DAVShutdown_" / "DAVDatabaseClosed_" + name, upper-cased, '\' replaced by '_'. False (and nothing written)
// for a null name or one that makes a name of more than 263 characters.
bool KsMakeDatabaseEventName(const OLECHAR* prefix, const OLECHAR* dataStoreName, OLECHAR (&out)[264]);

// The process's client: bound at library load to the host program's "GetDbLoader" export, when it has one.
CDavDbLoaderClient& KsGetDbLoaderClient();
void KsLoadDatabase(const OLECHAR* dataStoreName, DWORD delayMs);
void KsCloseDatabaseInServer(const OLECHAR* dataStoreName);
