// A SQLite VFS in front of the default one that makes the Nth file operation fail, for the fault-injection loops
// of the stores built on SQLite (the registry's hives, the engine's data stores).
//
// Install() registers it once per process as the default VFS, so every connection opened afterwards (by any
// library of the process) goes through it; connections opened before keep the VFS they had. Unarmed, it passes
// every call through unchanged (memory-mapped reads included).
//
// Counted calls: xWrite, xTruncate and xSync on any file of a connection (database, WAL, journal), and xDelete of
// the VFS (a journal or WAL removed at the end of a transaction or close), each on a file whose path starts with
// the plan's pathPrefix. Reads, locks and the shared-memory index are never failed: SQLite treats their failure as
// a different class of fault (it retries or reports busy), and a store's durability rests on the counted ones.
//
// Arm(plan) resets the counters; from then the plan.nth-th counted call (1-based) returns plan.code (0: the
// call's own I/O error code: SQLITE_IOERR_WRITE, _TRUNCATE, _FSYNC, _DELETE) without reaching the file, and
// with plan.persistent every counted call after it fails the same way (a full disk stays full) until Disarm().
// The calls that fail never touch the file: a failed write leaves the bytes there as they were.
//
// Threads: Arm, Disarm and the readers may be called from any thread; counting is atomic, so a scenario may
// write from several threads, though which of them meets the Nth call is then up to the scheduler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct FaultPlan {
  uint64_t nth = 0;          // the counted call that fails, 1-based; 0 arms nothing (counts only)
  int code = 0;              // what the failing calls return; 0: each call's own I/O error code
  bool persistent = false;   // every counted call from the nth on fails, until Disarm
  std::string pathPrefix;    // only files whose path starts with this count; empty: every file
};

// What one armed run saw.
struct FaultRun {
  uint64_t nth = 0;     // the plan's nth
  uint64_t calls = 0;   // counted calls made while armed (the failed ones included)
  uint64_t faults = 0;  // calls failed
  std::string first;    // the first failed call, "xSync /path/file-wal" ("" when none failed)

  bool Hit() const { return faults > 0; }
};

class FaultVfs {
 public:
  // Registers the VFS as the process's default (once; later calls do nothing).
  static void Install();
  // Installs if needed, resets the counters and starts the plan.
  static void Arm(const FaultPlan& plan);
  // Stops failing calls; counters keep their values until the next Arm. Returns what the run saw.
  static FaultRun Disarm();
  // Arm(plan), scenario(), Disarm(): the scenario's run with its plan.
  static FaultRun Run(const FaultPlan& plan, const std::function<void()>& scenario);
  // Tells observer(path), on the locking thread, of every lock on a file of the VFS that is refused as busy, so
  // that a test knows a connection now waits for another's lock; an empty function ends it. Armed or not.
  static void OnBusyLock(std::function<void(const std::string& path)> observer);
};
