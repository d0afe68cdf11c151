// AccountChangeMark: the accounts' generation (see Security/AccountChanges.h) and the stamps of the account files
// it stands for.
//
// Each look stamps the files (stat only), then compares the stamps with those last kept: when they differ, the
// generation steps and the new stamps are kept. The files are stamped outside the lock, so a look never waits for
// another's system calls; two looks that saw the same change step the generation once, and a look that stamped the
// files before another's change and compares after it steps it again (a needless remake later, never a missed
// change: the generation it answers is taken after its own stamps).
//
// Threads: any; stamps_ and generation_ are guarded by mutex_.
#pragma once

#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace cvsec {

// What a file looked like: absent, or its identity, size and times.
struct FileStamp {
  std::string path;
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;   // nanoseconds (the inode's change time, which no tool sets back)
  bool operator==(const FileStamp&) const = default;
};

class AccountChangeMark {
 public:
  // The process's mark.
  static AccountChangeMark& Instance();
  // The generation after a look at the files (see the class comment).
  uint64_t Generation();
  // The stamps of the files the accounts are read from now: the state root's account file, and when it is absent
  // the system's passwd, group and shadow files.
  static std::vector<FileStamp> StampAccountFiles();

 private:
  CvMutex mutex_;
  std::vector<FileStamp> stamps_ CV_GUARDED_BY(mutex_);
  uint64_t generation_ CV_GUARDED_BY(mutex_) = 1;
};

}  // namespace cvsec
