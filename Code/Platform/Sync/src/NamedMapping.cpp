#include "NamedMapping.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvsync {
namespace {

std::mutex g_cacheMutex;
std::map<std::string, std::weak_ptr<CvNamedMapping>>& Cache() {  // guarded by g_cacheMutex
  static auto* cache = new std::map<std::string, std::weak_ptr<CvNamedMapping>>;
  return *cache;
}

bool EncodeName(const std::u16string& name, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : WideToUtf8(name)) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
    }
  }
  return !out->empty() && out->size() <= 240 && *out != "." && *out != "..";
}

// Slot k is the byte at kSlotBase + k of the object's file (past the page; locks need no data there).
constexpr off_t kSlotBase = kStatePageSize;
// Slots are the lowest free numbers, so they stay below the holder limit unless processes that forked
// keep the locks of ended holders; the search stops somewhere well past it.
constexpr uint32_t kMaxSlot = 4 * kMaxHolders;

struct flock SlotRange(short type, uint32_t slot) {
  struct flock range{};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = kSlotBase + slot;
  range.l_len = 1;
  return range;
}

// Whether another open file description locks slot (locks of fd's own description never count). An
// error counts as locked: a holder is never declared dead on a guess.
bool SlotLocked(int fd, uint32_t slot) {
  struct flock range = SlotRange(F_WRLCK, slot);
  return fcntl(fd, F_OFD_GETLK, &range) != 0 || range.l_type != F_UNLCK;
}

bool Listed(const CvSyncState* s, uint32_t slot) {
  for (uint32_t i = 0; i < s->holderCount; ++i) {
    if (s->holders[i].slot == slot) return true;
  }
  return false;
}

// Under the file lock: the lowest slot no holder uses, locked through fd for as long as fd stays open;
// 0 when none can be had.
uint32_t ClaimSlot(const CvSyncState* s, int fd) {
  for (uint32_t slot = 1; slot <= kMaxSlot; ++slot) {
    if (Listed(s, slot)) continue;
    struct flock range = SlotRange(F_WRLCK, slot);
    if (fcntl(fd, F_OFD_SETLK, &range) == 0) return slot;
  }
  return 0;
}

// Under the file lock: frees a mutex whose owner is no listed holder any more, before its slot can be
// given to another process.
void AbandonIfOwnerGone(CvSyncState* s) {
  if (static_cast<CvObjectType>(s->kind) != CvObjectType::Mutex) return;
  bool changed = false;
  {
    StateLock lock(s);
    if (s->ownerTid != 0 && !Listed(s, s->ownerSlot)) {
      AbandonOwnership(s);
      changed = true;
    }
  }
  if (changed) Publish(s);
}

// Under the file lock, seen through fd (whose process holds ownSlot, or 0): drops holders that are gone
// and abandons a mutex they owned; returns how many live holders remain.
uint32_t PruneHolders(CvSyncState* s, int fd, uint32_t ownSlot) {
  uint32_t n = s->holderCount > kMaxHolders ? kMaxHolders : s->holderCount;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t slot = s->holders[i].slot;
    if (slot != 0 && (slot == ownSlot || SlotLocked(fd, slot))) s->holders[kept++] = s->holders[i];
  }
  s->holderCount = kept;
  AbandonIfOwnerGone(s);
  return kept;
}

void RemoveHolder(CvSyncState* s, uint32_t slot) {
  for (uint32_t i = 0; i < s->holderCount; ++i) {
    if (s->holders[i].slot == slot) {
      s->holders[i] = s->holders[--s->holderCount];
      return;
    }
  }
}

bool SameFile(int fd, const std::string& path, struct stat* st) {
  struct stat byPath;
  return fstat(fd, st) == 0 && stat(path.c_str(), &byPath) == 0 && byPath.st_ino == st->st_ino &&
         byPath.st_dev == st->st_dev;
}

// Under the file lock: makes the page a fresh object of args' kind, with no holder yet.
void InitPage(CvSyncState* s, const NamedCreateArgs& args) {
  std::memset(static_cast<void*>(s), 0, kStatePageSize);
  InitState(s, args.kind, args.manualReset, args.count, args.maxCount);
}

// Under the file lock: a mutex made owned gets its owner once the creator has its slot.
void SetInitialOwner(CvSyncState* s, const NamedCreateArgs& args, uint32_t slot) {
  s->ownerPid = args.ownerPid;
  s->ownerTid = args.ownerTid;
  s->ownerSlot = args.ownerTid ? slot : 0;
  s->recursion = args.ownerTid ? 1 : 0;
}

// Removes the file at path when it holds no live holder. Skips a file another process has locked (it is
// in use, being made or being removed).
void SweepIfStale(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat st;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path, &st) &&
      st.st_size >= static_cast<off_t>(kStatePageSize)) {
    void* page = mmap(nullptr, kStatePageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page != MAP_FAILED) {
      auto* s = static_cast<CvSyncState*>(page);
      if (s->magic != kStateMagic || PruneHolders(s, fd, 0) == 0) unlink(path.c_str());
      munmap(page, kStatePageSize);
    }
  }
  close(fd);  // drops the file lock too
}

// Files of processes that ended without closing their objects (killed ones) stay until their name is
// opened again; a process's first opening removes those of every name.
void SweepStaleFiles(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* entry = readdir(d)) {
    if (entry->d_name[0] != '.') SweepIfStale(dir + "/" + entry->d_name);
  }
  closedir(d);
}

}  // namespace

bool NormaliseObjectName(const WCHAR* name, std::u16string* out, DWORD* error) {
  std::u16string n(name);
  for (std::u16string prefix : {u"Global\\", u"Local\\"}) {
    if (n.size() >= prefix.size() && n.compare(0, prefix.size(), prefix) == 0) {
      n.erase(0, prefix.size());
      break;
    }
  }
  if (n.find(u'\\') != std::u16string::npos) {
    *error = ERROR_BAD_PATHNAME;
    return false;
  }
  *out = std::move(n);
  return true;
}

std::shared_ptr<CvNamedMapping> CvNamedMapping::Open(const std::u16string& name, const NamedCreateArgs& args,
                                                     bool* existed, DWORD* error) {
  std::string encoded;
  if (!EncodeName(name, &encoded)) {
    *error = name.empty() ? ERROR_INVALID_PARAMETER : ERROR_FILENAME_EXCED_RANGE;
    return nullptr;
  }
  std::string dir;
  if (DWORD status = CvStateDir("run/objects", &dir); status != ERROR_SUCCESS) {
    *error = status;
    return nullptr;
  }
  std::string path = dir + "/" + encoded;
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  static bool swept = false;  // guarded by g_cacheMutex
  if (!swept) {
    swept = true;
    SweepStaleFiles(dir);
  }
  if (auto cached = Cache()[path].lock()) {
    if (static_cast<CvObjectType>(cached->state_->kind) != args.kind) {
      *error = ERROR_INVALID_HANDLE;
      return nullptr;
    }
    *existed = true;
    return cached;
  }
  auto mapping = OpenFile(path, args, existed, error);
  if (mapping) Cache()[path] = mapping;
  return mapping;
}

std::shared_ptr<CvNamedMapping> CvNamedMapping::OpenFile(const std::string& path, const NamedCreateArgs& args,
                                                         bool* existed, DWORD* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (args.create ? O_CREAT : 0), 0666);
    if (fd < 0) {
      *error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
      return nullptr;
    }
    flock(fd, LOCK_EX);
    struct stat st;
    if (!SameFile(fd, path, &st)) {  // removed by its last holder meanwhile: try again
      close(fd);
      continue;
    }
    bool sized = st.st_size >= static_cast<off_t>(kStatePageSize);
    // The page is allocated before it is mapped: a sparse page on a full file system would fault (SIGBUS) at
    // the first store instead of failing here.
    const int allocated = sized || !args.create ? 0 : posix_fallocate(fd, 0, kStatePageSize);
    if (!sized && (!args.create || allocated != 0)) {
      if (!args.create || allocated != 0) unlink(path.c_str());
      *error = !args.create ? ERROR_FILE_NOT_FOUND
               : allocated == ENOSPC || allocated == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
      close(fd);
      return nullptr;
    }
    void* page = mmap(nullptr, kStatePageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) {
      close(fd);
      *error = ERROR_NOT_ENOUGH_MEMORY;
      return nullptr;
    }
    auto* s = static_cast<CvSyncState*>(page);
    bool live = sized && s->magic == kStateMagic && PruneHolders(s, fd, 0) > 0;
    DWORD failure = ERROR_SUCCESS;
    if (!live && !args.create) {
      unlink(path.c_str());
      failure = ERROR_FILE_NOT_FOUND;
    } else if (live && static_cast<CvObjectType>(s->kind) != args.kind) {
      failure = ERROR_INVALID_HANDLE;
    } else if (live && s->holderCount >= kMaxHolders) {
      failure = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (!live && failure == ERROR_SUCCESS) InitPage(s, args);
    uint32_t slot = failure == ERROR_SUCCESS ? ClaimSlot(s, fd) : 0;
    if (failure == ERROR_SUCCESS && slot == 0) failure = ERROR_NOT_ENOUGH_MEMORY;
    if (failure != ERROR_SUCCESS) {
      if (!live && args.create) unlink(path.c_str());  // an object nobody holds is absent
      munmap(page, kStatePageSize);
      close(fd);
      *error = failure;
      return nullptr;
    }
    if (!live) SetInitialOwner(s, args, slot);
    s->holders[s->holderCount++] = {static_cast<int32_t>(getpid()), slot};
    flock(fd, LOCK_UN);
    *existed = live;
    return std::shared_ptr<CvNamedMapping>(new CvNamedMapping(path, fd, s, st.st_ino, slot));
  }
  *error = ERROR_ACCESS_DENIED;
  return nullptr;
}

bool CvNamedMapping::HolderAlive(uint32_t slot) const { return slot == slot_ || SlotLocked(fd_, slot); }

CvNamedMapping::~CvNamedMapping() {
  flock(fd_, LOCK_EX);
  RemoveHolder(state_, slot_);
  struct stat st;
  if (PruneHolders(state_, fd_, slot_) == 0 && SameFile(fd_, path_, &st)) unlink(path_.c_str());
  flock(fd_, LOCK_UN);
  munmap(state_, kStatePageSize);
  close(fd_);
}

}  // namespace cvsync
