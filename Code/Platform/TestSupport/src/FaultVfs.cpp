#include <TestSupport/FaultVfs.h>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// The plan and what the run saw so far; guarded by mutex, armed read without it on every call.
struct State {
  std::mutex mutex;
  std::atomic<bool> armed{false};
  FaultPlan plan;
  FaultRun seen;
  std::shared_ptr<const std::function<void(const std::string&)>> onBusy;  // guarded by mutex
};

State& TheState() {
  static State state;
  return state;
}

sqlite3_vfs* g_real = nullptr;  // set once by Install, before any file of the VFS opens
sqlite3_io_methods g_methods;

struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
  const char* name;  // SQLite keeps it valid until xClose; null for temporary files
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

// Counts the call when it is on a watched file and says whether it fails, and with which code.
int Injected(const char* call, const char* name, int ownCode) {
  State& s = TheState();
  if (!s.armed.load(std::memory_order_acquire)) return SQLITE_OK;
  std::lock_guard lock(s.mutex);
  const std::string& prefix = s.plan.pathPrefix;
  if (!prefix.empty() && (!name || std::string(name).compare(0, prefix.size(), prefix) != 0)) return SQLITE_OK;
  uint64_t n = ++s.seen.calls;
  bool fails = s.plan.nth != 0 && (n == s.plan.nth || (s.plan.persistent && n > s.plan.nth));
  if (!fails) return SQLITE_OK;
  if (s.seen.faults++ == 0) s.seen.first = std::string(call) + " " + (name ? name : "(temporary file)");
  return s.plan.code ? s.plan.code : ownCode;
}

const char* NameOf(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->name; }

int ShimClose(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int ShimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), p, n, o); }
int ShimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  if (int rc = Injected("xWrite", NameOf(f), SQLITE_IOERR_WRITE)) return rc;
  return Real(f)->pMethods->xWrite(Real(f), p, n, o);
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 n) {
  if (int rc = Injected("xTruncate", NameOf(f), SQLITE_IOERR_TRUNCATE)) return rc;
  return Real(f)->pMethods->xTruncate(Real(f), n);
}
int ShimSync(sqlite3_file* f, int flags) {
  if (int rc = Injected("xSync", NameOf(f), SQLITE_IOERR_FSYNC)) return rc;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int ShimSize(sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); }
int ShimLock(sqlite3_file* f, int l) {
  const int rc = Real(f)->pMethods->xLock(Real(f), l);
  if (rc != SQLITE_BUSY) return rc;
  State& s = TheState();
  std::shared_ptr<const std::function<void(const std::string&)>> observer;
  {
    std::lock_guard lock(s.mutex);
    observer = s.onBusy;
  }
  if (observer) (*observer)(NameOf(f) ? NameOf(f) : "");
  return rc;
}
int ShimUnlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int ShimReserved(sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); }
int ShimControl(sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); }
int ShimSector(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int ShimCaps(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShimShmMap(sqlite3_file* f, int i, int sz, int w, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), i, sz, w, p);
}
int ShimShmLock(sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); }
void ShimShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShimShmUnmap(sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); }
int ShimFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  return Real(f)->pMethods->xFetch(Real(f), o, n, p);
}
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); }

// The real file's methods decide which of ours SQLite may call: a version below 3 has no memory mapping, below 2
// no shared memory. One table serves every file, so the real VFS must answer with one version (the unix one does).
int ShimOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(f);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  shim->name = name;
  int rc = g_real->xOpen(g_real, name, shim->real, flags, outFlags);
  shim->base.pMethods = shim->real->pMethods ? &g_methods : nullptr;
  return rc;
}

int ShimDelete(sqlite3_vfs*, const char* name, int syncDir) {
  if (int rc = Injected("xDelete", name, SQLITE_IOERR_DELETE)) return rc;
  return g_real->xDelete(g_real, name, syncDir);
}

}  // namespace

void FaultVfs::Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    static sqlite3_vfs shim;
    g_real = sqlite3_vfs_find(nullptr);
    shim = *g_real;
    shim.zName = "fault-injection";
    shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
    shim.xOpen = ShimOpen;
    shim.xDelete = ShimDelete;
    g_methods = {3,          ShimClose,    ShimRead,    ShimWrite,      ShimTruncate, ShimSync,
                 ShimSize,   ShimLock,     ShimUnlock,  ShimReserved,   ShimControl,  ShimSector,
                 ShimCaps,   ShimShmMap,   ShimShmLock, ShimShmBarrier, ShimShmUnmap, ShimFetch,
                 ShimUnfetch};
    sqlite3_vfs_register(&shim, 1);
  });
}

void FaultVfs::Arm(const FaultPlan& plan) {
  Install();
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.plan = plan;
  s.seen = FaultRun{};
  s.seen.nth = plan.nth;
  s.armed.store(true, std::memory_order_release);
}

FaultRun FaultVfs::Disarm() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.armed.store(false, std::memory_order_release);
  return s.seen;
}

FaultRun FaultVfs::Run(const FaultPlan& plan, const std::function<void()>& scenario) {
  Arm(plan);
  scenario();
  return Disarm();
}

void FaultVfs::OnBusyLock(std::function<void(const std::string& path)> observer) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.onBusy = observer ? std::make_shared<const std::function<void(const std::string&)>>(std::move(observer)) : nullptr;
}
