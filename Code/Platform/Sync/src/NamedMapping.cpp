#include "NamedMapping.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>

#include <cctype>
#include <cerrno>
#include <cstring>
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

// Drops holders whose process is gone; returns how many live ones remain.
uint32_t PruneHolders(CvSyncState* s) {
  uint32_t n = s->holderCount > kMaxHolders ? kMaxHolders : s->holderCount;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (ProcessAlive(s->holders[i].pid)) s->holders[kept++] = s->holders[i];
  }
  s->holderCount = kept;
  return kept;
}

void RemoveHolder(CvSyncState* s, int32_t pid) {
  for (uint32_t i = 0; i < s->holderCount; ++i) {
    if (s->holders[i].pid == pid) {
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

// Under the file lock: makes the page a fresh object of args' kind.
void InitPage(CvSyncState* s, const NamedCreateArgs& args) {
  std::memset(static_cast<void*>(s), 0, kStatePageSize);
  InitState(s, args.kind, args.manualReset, args.count, args.maxCount);
  s->ownerPid = args.ownerPid;
  s->ownerTid = args.ownerTid;
  s->recursion = args.ownerTid ? 1 : 0;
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
    if (!sized && (!args.create || ftruncate(fd, kStatePageSize) != 0)) {
      if (!args.create) unlink(path.c_str());
      *error = args.create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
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
    bool live = sized && s->magic == kStateMagic && PruneHolders(s) > 0;
    DWORD failure = ERROR_SUCCESS;
    if (!live && !args.create) {
      unlink(path.c_str());
      failure = ERROR_FILE_NOT_FOUND;
    } else if (live && static_cast<CvObjectType>(s->kind) != args.kind) {
      failure = ERROR_INVALID_HANDLE;
    } else if (live && s->holderCount >= kMaxHolders) {
      failure = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (failure != ERROR_SUCCESS) {
      munmap(page, kStatePageSize);
      close(fd);
      *error = failure;
      return nullptr;
    }
    if (!live) InitPage(s, args);
    s->holders[s->holderCount++] = {static_cast<int32_t>(getpid()), 0};
    flock(fd, LOCK_UN);
    *existed = live;
    return std::shared_ptr<CvNamedMapping>(new CvNamedMapping(path, fd, s, st.st_ino));
  }
  *error = ERROR_ACCESS_DENIED;
  return nullptr;
}

CvNamedMapping::~CvNamedMapping() {
  flock(fd_, LOCK_EX);
  RemoveHolder(state_, static_cast<int32_t>(getpid()));
  struct stat st;
  if (PruneHolders(state_) == 0 && SameFile(fd_, path_, &st)) unlink(path_.c_str());
  flock(fd_, LOCK_UN);
  munmap(state_, kStatePageSize);
  close(fd_);
}

}  // namespace cvsync
