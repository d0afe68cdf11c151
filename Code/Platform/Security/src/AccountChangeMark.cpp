#include "AccountChangeMark.h"

#include "AccountStore.h"

#include <Base/CvLockGuard.h>
#include <Security/AccountChanges.h>

#include <sys/stat.h>

namespace cvsec {

namespace {

// The system's files the name service and PAM read local accounts, their groups and their account rules from.
constexpr const char* kSystemFiles[] = {"/etc/passwd", "/etc/group", "/etc/shadow"};

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileStamp Stamp(const std::string& path) {
  FileStamp stamp;
  stamp.path = path;
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return stamp;
  stamp.present = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = Nanoseconds(info.st_mtim);
  stamp.changed = Nanoseconds(info.st_ctim);
  return stamp;
}

}  // namespace

AccountChangeMark& AccountChangeMark::Instance() {
  static auto* mark = new AccountChangeMark();  // kept for the process: threads may look until it ends
  return *mark;
}

std::vector<FileStamp> AccountChangeMark::StampAccountFiles() {
  std::vector<FileStamp> stamps{Stamp(AccountFilePath())};
  if (stamps.front().present) return stamps;
  for (const char* path : kSystemFiles) stamps.push_back(Stamp(path));
  return stamps;
}

uint64_t AccountChangeMark::Generation() {
  std::vector<FileStamp> stamps = StampAccountFiles();
  CvLockGuard guard(mutex_);
  if (stamps != stamps_) {
    stamps_ = std::move(stamps);
    ++generation_;
  }
  return generation_;
}

uint64_t AccountsGeneration() { return AccountChangeMark::Instance().Generation(); }

}  // namespace cvsec
