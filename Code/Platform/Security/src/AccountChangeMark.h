// AccountChangeMark: the accounts' generation (see Security/AccountChanges.h) and the stamps of the account files
// it stands for.
//
// Each look stamps the files (stat only), then compares the stamps with those last kept: when they differ, the
// generation steps and the new stamps are kept. The files are stamped outside the lock, so a look never waits for
// another's system calls; two looks that saw the same change step the generation once, and a look that stamped the
// files before another's change and compares after it steps it again (a needless remake later, never a missed
// change: the generation it answers is taken after its own stamps).
//
// Cost of a look: one stat with an account file in the state root, four without (that file's, and the system's
// three); the state root's path is resolved once per thread for each root the environment names.
//
// Threads: any; file_, stamps_ and generation_ are guarded by mutex_.
#pragma once

#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>

#include <array>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace cvsec {

// What a file looked like: absent, or its identity, size and times.
struct FileStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;   // nanoseconds (the inode's change time, which no tool sets back)
  bool operator==(const FileStamp&) const = default;
};

// The state root's account file, then the system's passwd, group and shadow files (all absent while the account
// file is there: they are not read then).
using AccountFileStamps = std::array<FileStamp, 4>;

class AccountChangeMark {
 public:
  // The process's mark.
  static AccountChangeMark& Instance();
  // The generation after a look at the files (see the class comment).
  uint64_t Generation();

 private:
  CvMutex mutex_;
  std::string file_ CV_GUARDED_BY(mutex_);  // the account file's path the stamps were taken for
  AccountFileStamps stamps_ CV_GUARDED_BY(mutex_) = {};
  uint64_t generation_ CV_GUARDED_BY(mutex_) = 1;
};

}  // namespace cvsec
