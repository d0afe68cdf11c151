// A named object's file (run/objects/<encoded name>) mapped into this process. One mapping per name and
// process (a cache shares it between handles); the process is recorded as a holder in the file while the
// mapping lives, under a slot whose byte of the file it keeps locked (an open-file-description lock, which
// the kernel releases when the process ends, whatever pid namespace it lived in and however its pid is
// reused later). A holder whose slot is not locked is gone. Destroying the last mapping of the last live
// holder removes the file. Dead holders are pruned, and a mutex they owned is abandoned, whenever the file
// is opened or closed, so a file whose holders all died counts as absent; a process's first opening also
// removes such files left by ended processes. A child forked without exec shares the lock's description,
// so a holder's end is seen once its forked children have ended or exec'd too.
#pragma once

#include "SyncState.h"

#include <memory>
#include <string>

namespace cvsync {

struct NamedCreateArgs {
  CvObjectType kind;
  bool create;  // false: open only
  bool manualReset;
  int32_t count;
  int32_t maxCount;
  int32_t ownerPid = 0;  // a mutex made owned
  int32_t ownerTid = 0;
};

class CvNamedMapping {
 public:
  // The mapping of name (already stripped of its prefix and checked), made or opened as args say.
  // *existed tells whether the object was there before. Null with *error: ERROR_FILE_NOT_FOUND,
  // ERROR_INVALID_HANDLE (another kind), ERROR_FILENAME_EXCED_RANGE, ERROR_ACCESS_DENIED.
  static std::shared_ptr<CvNamedMapping> Open(const std::u16string& name, const NamedCreateArgs& args,
                                              bool* existed, DWORD* error);
  ~CvNamedMapping();
  CvNamedMapping(const CvNamedMapping&) = delete;
  CvNamedMapping& operator=(const CvNamedMapping&) = delete;

  CvSyncState* State() const { return state_; }
  uint64_t Inode() const { return inode_; }
  // This process's slot in the object (never 0).
  uint32_t Slot() const { return slot_; }
  // Whether the process holding slot still lives (also true when it cannot be told).
  bool HolderAlive(uint32_t slot) const;

 private:
  CvNamedMapping(std::string path, int fd, CvSyncState* state, uint64_t inode, uint32_t slot)
      : path_(std::move(path)), fd_(fd), state_(state), inode_(inode), slot_(slot) {}
  static std::shared_ptr<CvNamedMapping> OpenFile(const std::string& path, const NamedCreateArgs& args,
                                                  bool* existed, DWORD* error);

  std::string path_;
  int fd_;
  CvSyncState* state_;
  uint64_t inode_;
  uint32_t slot_;
};

// Strips "Global\" / "Local\"; false (ERROR_BAD_PATHNAME) when another backslash remains.
bool NormaliseObjectName(const WCHAR* name, std::u16string* out, DWORD* error);

}  // namespace cvsync
