// One state root has one vault server. The server holds an exclusive lock on <root>/run/vaultsvc.lock from before
// its start until its process ends, and the file says which process holds it and whether it serves yet:
//
//   "<pid> starting\n"  taken, class objects not registered yet
//   "<pid> serving\n"   its class objects are registered (clients reach it through its class record)
//
// A second server on the root sees the holder at once. A server started while the holder is still starting (by
// a client's activation, or in the foreground just after an activation started one) waits until the holder serves
// (the activation then finds the holder's registration; a foreground server ends, naming it) or ends (the waiting
// one then takes the root and serves), so that two servers never start on one root.
// The lock goes with the process (a killed holder leaves no stale lock: the file stays, unlocked).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

class VaultServerLock {
 public:
  enum class Outcome {
    kTaken,            // this process holds the root
    kServedElsewhere,  // another process holds it (and, when waited for, serves): *holder
    kFailed,           // the lock file could not be opened or written
  };

  VaultServerLock() = default;
  ~VaultServerLock();
  VaultServerLock(const VaultServerLock&) = delete;
  VaultServerLock& operator=(const VaultServerLock&) = delete;

  // Takes the current state root's lock. A holder that is still starting is waited for (polling, without a
  // bound: the holder's own start is bounded by its callers); onWait is told its pid once when the wait begins.
  // *holder: the holding process for kServedElsewhere (0 when the file does not say).
  Outcome Take(const std::function<void(pid_t starting)>& onWait, pid_t* holder);
  // Says in the file that this process serves now. Only after kTaken.
  void MarkServing();
  // The lock file's path ("" before Take).
  const std::string& Path() const { return path_; }

 private:
  bool Write(const char* state);

  int fd_ = -1;
  std::string path_;
};
