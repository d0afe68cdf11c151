#include "AccountChangeMark.h"

#include "AccountStore.h"
#include "ThreadIdentity.h"

#include <Base/CvLockGuard.h>
#include <Security/AccountChanges.h>

#include <sys/stat.h>

#include <cstdlib>

namespace cvsec {

namespace {

// The system's files the name service and PAM read local accounts, their groups and their account rules from.
constexpr const char* kSystemFiles[] = {"/etc/passwd", "/etc/group", "/etc/shadow"};

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileStamp Stamp(const char* path) {
  FileStamp stamp;
  struct stat info {};
  if (!*path || stat(path, &info) != 0) return stamp;
  stamp.present = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = Nanoseconds(info.st_mtim);
  stamp.changed = Nanoseconds(info.st_ctim);
  return stamp;
}

// The account file of the state root the environment names now. Resolving a root makes its folders (system calls a
// look must not repeat), so each thread resolves it again only when CORVANA_ROOT names another; the default root
// depends on the account the process runs as, which does not change.
const std::string& AccountFileOfThisThread() {
  thread_local bool resolved = false;
  thread_local bool named = false;
  thread_local std::string root;
  thread_local std::string file;
  const char* now = std::getenv("CORVANA_ROOT");
  if (!resolved || named != (now != nullptr) || (now && root != now)) {
    named = now != nullptr;
    root = now ? now : "";
    file = AccountFilePath();
    resolved = true;
  }
  return file;
}

AccountFileStamps StampAccountFiles(const std::string& file) {
  AccountFileStamps stamps{};
  stamps[0] = Stamp(file.c_str());
  if (stamps[0].present) return stamps;
  for (size_t i = 0; i < std::size(kSystemFiles); ++i) stamps[i + 1] = Stamp(kSystemFiles[i]);
  return stamps;
}

}  // namespace

AccountChangeMark& AccountChangeMark::Instance() {
  static auto* mark = new AccountChangeMark();  // kept for the process: threads may look until it ends
  return *mark;
}

uint64_t AccountChangeMark::Generation() {
  const std::string& file = AccountFileOfThisThread();
  const AccountFileStamps stamps = StampAccountFiles(file);
  CvLockGuard guard(mutex_);
  if (stamps != stamps_ || file != file_) {
    stamps_ = stamps;
    file_ = file;
    ++generation_;
  }
  return generation_;
}

uint64_t AccountsGeneration() {
  ProcessFileScope files;  // an impersonating thread sees the files as the process does
  return AccountChangeMark::Instance().Generation();
}

}  // namespace cvsec
