#include "CounterFile.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace counters {

namespace {

std::u16string Name(const char16_t* text) {
  size_t length = 0;
  while (length < kNameChars && text[length] != u'\0') ++length;
  return std::u16string(text, length);
}

// One file's snapshot; false for a file that is not (yet) whole or whose publisher has ended.
bool ReadFile(const std::string& path, Snapshot* snapshot) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  void* map = MAP_FAILED;
  if (fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) >= sizeof(Header)) {
    map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
  }
  close(fd);
  if (map == MAP_FAILED) return false;
  const auto* header = static_cast<const Header*>(map);
  const bool whole = __atomic_load_n(&header->magic, __ATOMIC_ACQUIRE) == kMagic &&
                     header->count <= kMaxCounters &&
                     FileSize(header->count) <= static_cast<size_t>(info.st_size);
  const bool alive = whole && ProcessAlive(header->pid);
  if (alive) {
    snapshot->object = Name(header->object);
    snapshot->instance = Name(header->instance);
    const auto* slots = reinterpret_cast<const Slot*>(header + 1);
    for (uint32_t i = 0; i < header->count; ++i) {
      snapshot->values.emplace_back(Name(slots[i].name), __atomic_load_n(&slots[i].value, __ATOMIC_RELAXED));
    }
  }
  munmap(map, static_cast<size_t>(info.st_size));
  if (whole && !alive) unlink(path.c_str());
  return alive;
}

}  // namespace

DWORD Folder(std::string* dir) { return CvStateDir("run/counters", dir); }

bool ProcessAlive(int32_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

std::vector<Snapshot> ReadAll() {
  std::vector<Snapshot> snapshots;
  std::string dir;
  if (Folder(&dir) != ERROR_SUCCESS) return snapshots;
  DIR* folder = opendir(dir.c_str());
  if (!folder) return snapshots;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".cnt") != 0) continue;
    Snapshot snapshot;
    if (ReadFile(dir + "/" + name, &snapshot)) snapshots.push_back(std::move(snapshot));
  }
  closedir(folder);
  return snapshots;
}

}  // namespace counters
