// KsBackupLock: one backup of a data store at a time. A backup takes the data store's backup mutex (the named
// kernel object "KSOM_DS_BACKUP_<NAME>", shared by every process of the computer) without waiting, and holds it
// from before it chooses its folder until it has finished there, so that two backups never cross (neither writes
// into the other's folder, nor both into one). It is not the exclusive-open mutex: clients keep working while a
// backup runs.
//
// A named mutex belongs to the thread that took it and lets that thread take it again; an apartment thread that
// serves a second caller while it waits for the first one's progress sink would so run two backups at once. The
// names this process backs up are therefore also kept in a process-wide set, taken with the mutex.
//
// Threads: taken and released on one thread (the mutex belongs to its taker); the owner's. The set is guarded by
// its own mutex.
#pragma once

#include "CKSError.h"

#include <Base/Types.h>

#include <string>

class KsBackupLock {
 public:
  KsBackupLock() = default;
  ~KsBackupLock();
  KsBackupLock(const KsBackupLock&) = delete;
  KsBackupLock& operator=(const KsBackupLock&) = delete;

  // Takes the backup mutex of name at once. Held by another backup: KSOM_E_SERVERBUSY raised on error with a text
  // that says a backup of the data store is running. A holder that died leaves the mutex to the next taker.
  // HRESULT_FROM_WIN32 (raised) when the mutex cannot be made.
  HRESULT Take(CKSError& error, const std::u16string& name);

 private:
  HANDLE mutex_ = nullptr;
  std::u16string key_;  // the name in the process's set while held
};
