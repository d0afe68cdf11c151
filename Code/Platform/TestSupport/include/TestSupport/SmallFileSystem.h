// A small file system of a test's own, for running code where the disk fills, mounted in a private mount
// namespace, so that nothing of the machine's mounts changes and the mount vanishes with the test. A helper
// process holds the namespace. The programs a test starts enter it (NamespaceFd(), setns in the forked child) and
// find the mount at Folder(); the test's own plain file calls reach it through the helper's root (Path(),
// /proc/<helper>/root/...), which resolves in the helper's namespace (not for SQLite, which resolves the link).
// Two kinds: a tmpfs, and an ext4 with 1 KiB blocks on a loop device (blocks smaller than a memory page, as
// mke2fs makes them for small file systems, so that a page of a file can be partly allocated); its image is a
// sparse file beside the folder, and the loop device is let go when the mount ends.
// Needs root (CAP_SYS_ADMIN), and for ext4 mke2fs and a free loop device; Usable() is false, with the reason in
// Why(), where the machine does not allow it.
#pragma once

#include <cerrno>
#include <cstdint>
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
  enum class Kind { kTmpfs, kExt4 };

  // size: as tmpfs and truncate(1) take it ("24m").
  explicit SmallFileSystem(const char* size, Kind kind = Kind::kTmpfs) {
    if (geteuid() != 0) {
      why_ = "mounting a file system needs root";
      return;
    }
    char folder[] = "/tmp/corvana-smallfs-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    if (kind == Kind::kExt4 && !MakeImage(size)) return;
    // Made before the fork: the child allocates nothing.
    const std::string options = std::string("mode=0700,size=") + size;
    const char* mountProgram[] = {"mount", "-t", "ext4", "-o", "loop", image_.c_str(), folder_.c_str(), nullptr};
    int ready[2];
    if (pipe(ready) != 0 || pipe(hold_) != 0) return;
    helper_ = fork();
    if (helper_ == 0) Hold(ready, kind == Kind::kExt4 ? mountProgram : nullptr, options.c_str());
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
      why_ = std::string("a private file system could not be mounted: ") + std::strerror(error);
    }
  }
  ~SmallFileSystem() {
    if (namespace_ >= 0) close(namespace_);
    if (helper_ > 0) {
      close(hold_[1]);  // the helper ends, and its namespace with the mount
      waitpid(helper_, nullptr, 0);
    }
    if (!folder_.empty()) rmdir(folder_.c_str());
    if (!image_.empty()) unlink(image_.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Usable() const { return !path_.empty(); }
  const std::string& Why() const { return why_; }
  // The mount's folder inside the namespace, and as this process reaches it from outside.
  const std::string& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }
  int NamespaceFd() const { return namespace_; }

  // Takes all the space that is left but about `leave` blocks (a root caller's reserve included); true when it
  // could, and for leave 0 when no block remains free.
  bool Fill(uint64_t leave = 0) const {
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
    // The tail of a file system whose blocks are smaller than the chunk above.
    const size_t small = info.f_frsize > 0 && info.f_frsize < sizeof block ? info.f_frsize : sizeof block;
    while (write(fd, block, small) > 0) {
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    const off_t freed = static_cast<off_t>(leave * info.f_frsize);
    const bool cut = leave == 0 || (size >= freed && ftruncate(fd, size - freed) == 0);
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!cut || !synced) return false;
    return leave > 0 || (statvfs(path_.c_str(), &info) == 0 && info.f_bavail == 0);
  }
  // The filler goes; the space it took is free again.
  void Empty() const { unlink((path_ + "/filler").c_str()); }

 private:
  // A sparse image beside the folder with an ext4 file system on it; false, with the reason in why_, on failure.
  bool MakeImage(const char* size) {
    image_ = folder_ + ".img";
    const pid_t maker = fork();
    if (maker == 0) {
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      execlp("mkfs.ext4", "mkfs.ext4", "-q", "-F", "-b", "1024", "-m", "0", image_.c_str(), size, nullptr);
      _exit(127);
    }
    int status = 0;
    if (maker > 0 && waitpid(maker, &status, 0) == maker && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      return true;
    }
    why_ = "mkfs.ext4 could not make a file system image";
    return false;
  }

  // The helper: a namespace of its own whose mounts propagate nowhere, the file system on the folder, then
  // waiting until the test closes its end of the pipe.
  [[noreturn]] void Hold(int ready[2], const char* const* mountProgram, const char* options) {
    close(ready[0]);
    close(hold_[1]);
    int error = 0;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      error = errno;
    } else if (mountProgram != nullptr) {
      error = RunMount(mountProgram);
    } else if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, options) != 0) {
      error = errno;
    }
    (void)!write(ready[1], &error, sizeof error);
    char byte;
    while (error == 0 && read(hold_[0], &byte, 1) > 0) {
    }
    _exit(0);
  }

  // mount(8) sets up the loop device and marks it to go when the mount ends.
  static int RunMount(const char* const* program) {
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) dup2(null, STDERR_FILENO);
      execvp(program[0], const_cast<char* const*>(program));
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return ECHILD;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : ENODEV;
  }

  std::string folder_;
  std::string image_;
  std::string path_;
  std::string why_;
  pid_t helper_ = -1;
  int namespace_ = -1;
  int hold_[2] = {-1, -1};
};
