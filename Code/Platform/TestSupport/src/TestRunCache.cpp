#include <TestSupport/TestRunCache.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string CacheFolder() {
  const char* folder = std::getenv("CORVANA_TEST_CACHE");
  if (!folder || !*folder) return {};
  struct stat info{};
  return stat(folder, &info) == 0 && S_ISDIR(info.st_mode) ? folder : std::string();
}

bool Exists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}

// Holds an exclusive lock on a file for its lifetime (released when the descriptor closes).
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~HeldLock() {
    if (fd_ >= 0) close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string MakeEntry(const std::string& cache, const std::string& entry,
                      const std::function<bool(const std::string&)>& make) {
  std::string scratch = cache + "/.making-XXXXXX";
  if (!mkdtemp(scratch.data())) return {};
  // Open to every account: a maker may hand parts of its fixture to the account that runs a server.
  chmod(scratch.c_str(), 0755);
  std::error_code ignored;
  if (!make(scratch) || rename(scratch.c_str(), entry.c_str()) != 0) {
    std::filesystem::remove_all(scratch, ignored);
    return {};
  }
  return entry;
}

}  // namespace

std::string CvTestRunCache::Entry(const std::string& name, const std::function<bool(const std::string&)>& make) {
  const std::string cache = CacheFolder();
  if (cache.empty()) return {};
  const std::string entry = cache + "/" + name;
  if (Exists(entry)) return entry;
  HeldLock lock(entry + ".lock");
  if (!lock.Held()) return {};
  if (Exists(entry)) return entry;  // made by another process while this one waited
  return MakeEntry(cache, entry, make);
}

std::string CvTestRunCache::ProgramIdentity() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "unknown";
  path[length] = '\0';
  struct stat info{};
  stat(path, &info);
  // FNV-1a over the path, size and modification time.
  unsigned long long hash = 1469598103934665603ull;
  auto mix = [&hash](const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  mix(path, static_cast<size_t>(length));
  mix(&info.st_size, sizeof info.st_size);
  mix(&info.st_mtim, sizeof info.st_mtim);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", hash);
  return text;
}
