// A small file system of a test's own, for running the server where the disk fills: a tmpfs mounted in a private
// mount namespace, so that nothing of the machine's mounts changes and the mount vanishes with the test. A helper
// process holds the namespace. The programs a test starts enter it (NamespaceFd(), setns in the forked child) and
// find the mount at Folder(); the test's own plain file calls reach it through the helper's root (Path(),
// /proc/<helper>/root/...), which resolves in the helper's namespace (not for SQLite, which resolves the link).
// Needs root (CAP_SYS_ADMIN); Usable() is false, with the reason in Why(), where the machine does not allow it.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

class SmallFileSystem {
 public:
  explicit SmallFileSystem(const char* size) {
    if (geteuid() != 0) {
      why_ = "mounting a file system needs root";
      return;
    }
    char folder[] = "/tmp/corvana-smallfs-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    // Made before the fork: the child allocates nothing.
    const std::string options = std::string("mode=0700,size=") + size;
    int ready[2];
    if (pipe(ready) != 0 || pipe(hold_) != 0) return;
    helper_ = fork();
    if (helper_ == 0) Hold(ready, options.c_str());
    close(ready[1]);
    close(hold_[0]);
    int error = EINVAL;
    if (read(ready[0], &error, sizeof error) != sizeof error) error = ECHILD;
    close(ready[0]);
    const std::string proc = "/proc/" + std::to_string(helper_);
    if (error == 0) namespace_ = open((proc + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
    if (namespace_ >= 0) {
      path_ = proc + "/root" + folder_;
    } else {
      if (error == 0) error = errno;
      why_ = std::string("a private tmpfs could not be mounted: ") + std::strerror(error);
    }
  }
  ~SmallFileSystem() {
    if (namespace_ >= 0) close(namespace_);
    if (helper_ > 0) {
      close(hold_[1]);  // the helper ends, and its namespace with the mount
      waitpid(helper_, nullptr, 0);
    }
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Usable() const { return !path_.empty(); }
  const std::string& Why() const { return why_; }
  // The mount's folder inside the namespace, and as this process reaches it from outside.
  const std::string& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }
  int NamespaceFd() const { return namespace_; }

  // Takes all the space that is left; true when none remains.
  bool Fill() const {
    const std::string filler = path_ + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct statvfs info {};
    if (fstatvfs(fd, &info) == 0 && info.f_bavail > 0) {
      (void)posix_fallocate(fd, 0, static_cast<off_t>(info.f_bavail * info.f_frsize));
    }
    char block[4096] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    close(fd);
    return statvfs(path_.c_str(), &info) == 0 && info.f_bavail == 0;
  }

 private:
  // The helper: a namespace of its own whose mounts propagate nowhere, the tmpfs on the folder, then waiting
  // until the test closes its end of the pipe.
  [[noreturn]] void Hold(int ready[2], const char* options) {
    close(ready[0]);
    close(hold_[1]);
    int error = 0;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder_.c_str(), "tmpfs", 0, options) != 0) {
      error = errno;
    }
    (void)!write(ready[1], &error, sizeof error);
    char byte;
    while (error == 0 && read(hold_[0], &byte, 1) > 0) {
    }
    _exit(0);
  }

  std::string folder_;
  std::string path_;
  std::string why_;
  pid_t helper_ = -1;
  int namespace_ = -1;
  int hold_[2] = {-1, -1};
};
