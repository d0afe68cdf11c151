#include <Base/CvSqliteVfs.h>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One table per table of the VFS below: the same methods, with the shared-memory mapping replaced. The file
// object stays the lower VFS's own (same size, same layout); only its method pointer is ours, and the lower
// methods are found again from it.
struct GuardedMethods {
  sqlite3_io_methods methods;
  const sqlite3_io_methods* lower;
};

// The lower VFS has a handful of method tables (one per locking style); they are recorded once each.
constexpr size_t kTables = 16;
std::mutex g_tablesMutex;
std::array<GuardedMethods, kTables> g_tables;  // guarded by g_tablesMutex while growing; entries never change
size_t g_tableCount = 0;                        // guarded by g_tablesMutex

sqlite3_vfs* g_lower = nullptr;  // set once by Install, before the VFS is registered

// Every process that loads this library has the layer before any of its code opens a database.
[[maybe_unused]] const bool g_installedAtLoad = (CvSqliteVfs::Install(), true);

const sqlite3_io_methods* LowerOf(sqlite3_file* file) {
  return reinterpret_cast<const GuardedMethods*>(file->pMethods)->lower;
}

// The kernel backs each page of [region, region + size) with blocks, as a store into it would, but answers a
// failure instead of raising SIGBUS. A kernel without the request (before 5.14) leaves the region as it is.
int BackWithBlocks(volatile void* region, int size) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(region) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(region) + static_cast<uintptr_t>(size);
  if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0) return SQLITE_OK;
  if (errno == EINVAL) return SQLITE_OK;
  return errno == EFAULT || errno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_SHMMAP;
}

int GuardedShmMap(sqlite3_file* file, int index, int size, int extend, void volatile** region) {
  const int rc = LowerOf(file)->xShmMap(file, index, size, extend, region);
  if (rc != SQLITE_OK || *region == nullptr) return rc;
  const int backed = BackWithBlocks(*region, size);
  if (backed != SQLITE_OK) *region = nullptr;
  return backed;
}

const sqlite3_io_methods* GuardedTableFor(const sqlite3_io_methods* lower) {
  if (lower == nullptr || lower->iVersion < 2 || lower->xShmMap == nullptr) return lower;
  std::lock_guard lock(g_tablesMutex);
  for (size_t i = 0; i < g_tableCount; ++i) {
    if (g_tables[i].lower == lower) return &g_tables[i].methods;
  }
  if (g_tableCount == kTables) return lower;  // not expected; the file then goes unguarded rather than unopened
  GuardedMethods& added = g_tables[g_tableCount++];
  added.methods = *lower;
  added.methods.xShmMap = GuardedShmMap;
  added.lower = lower;
  return &added.methods;
}

int GuardedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  const int rc = g_lower->xOpen(g_lower, name, file, flags, outFlags);
  if (file->pMethods != nullptr) file->pMethods = GuardedTableFor(file->pMethods);
  return rc;
}

}  // namespace

void CvSqliteVfs::Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    // SQLite's memory statistics take one process-wide mutex around every allocation and free: with many
    // connections busy at once (a server's clients) that mutex is the most contended lock of the process. Nothing
    // here reads those statistics. The setting is only taken before the library initialises, which finding the
    // default VFS below does, so it goes first. This runs as the library loads, before any code of the process
    // can have opened a database; were SQLite initialised earlier all the same, the call is refused and the
    // statistics stay on: slower, nothing else.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    static sqlite3_vfs guarded;
    g_lower = sqlite3_vfs_find(nullptr);
    if (g_lower == nullptr) return;
    guarded = *g_lower;
    guarded.zName = "cv-blocks-first";
    guarded.pNext = nullptr;
    guarded.xOpen = GuardedOpen;
    sqlite3_vfs_register(&guarded, 1);
  });
}
