#include "HandleTransfer.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvsync {

namespace {

constexpr char kMagic[] = "cvhandle1";
constexpr size_t kMaxRecord = 1 << 20;
constexpr int kValueAttempts = 32;

std::mutex& ImportersMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<CvObjectType, CvHandleImporter>& Importers() {  // guarded by ImportersMutex()
  static std::map<CvObjectType, CvHandleImporter> importers;
  return importers;
}

CvHandleImporter ImporterOf(CvObjectType type) {
  std::lock_guard<std::mutex> lock(ImportersMutex());
  auto found = Importers().find(type);
  return found == Importers().end() ? nullptr : found->second;
}

DWORD ErrnoError(int error) { return error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE; }

// run/handles/<pid>, owned by the process's user and closed to everyone else.
DWORD ProcessFolder(pid_t pid, uid_t owner, std::string* folder) {
  std::string base;
  if (DWORD status = CvStateDir("run/handles", &base); status != ERROR_SUCCESS) return status;
  *folder = base + "/" + std::to_string(pid);
  if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return ErrnoError(errno);
  struct stat info {};
  if (lstat(folder->c_str(), &info) != 0) return ErrnoError(errno);
  if (!S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
  // A folder left by an earlier process with this pid may belong to another user; root hands it over.
  if (info.st_uid != owner && chown(folder->c_str(), owner, static_cast<gid_t>(-1)) != 0) return ERROR_ACCESS_DENIED;
  if ((info.st_mode & 077) != 0 && chmod(folder->c_str(), 0700) != 0) return ErrnoError(errno);
  return ERROR_SUCCESS;
}

uintptr_t RandomValue() {
  uint32_t random = 0;
  if (getrandom(&random, sizeof random, 0) != sizeof random) random = static_cast<uint32_t>(rand());
  return ((static_cast<uintptr_t>(random) & 0x1FFFFFFF) << 2) | kTransferValueBit;
}

std::string RecordPath(const std::string& folder, uintptr_t value) { return folder + "/" + std::to_string(value); }

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a record under a value no other record of the target holds.
DWORD WriteRecord(const std::string& folder, uid_t owner, const std::string& bytes, uintptr_t* value) {
  for (int attempt = 0; attempt < kValueAttempts; ++attempt) {
    *value = RandomValue();
    const std::string path = RecordPath(folder, *value);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return ErrnoError(errno);
    const bool owned = geteuid() == owner || fchown(fd, owner, static_cast<gid_t>(-1)) == 0;
    const bool written = owned && WriteAll(fd, bytes);
    close(fd);
    if (written) return ERROR_SUCCESS;
    unlink(path.c_str());
    return owned ? ERROR_GEN_FAILURE : ERROR_ACCESS_DENIED;
  }
  return ERROR_NOT_ENOUGH_MEMORY;
}

// Only read here, so it is not made: a process that was never sent a handle leaves no folder behind.
std::string OwnFolder() {
  std::string root;
  if (CvStateRoot(&root) != ERROR_SUCCESS) return {};
  return root + "/run/handles/" + std::to_string(getpid());
}

// The record's bytes when this process's user alone can have written it.
std::optional<std::string> ReadTrustedRecord(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            (info.st_mode & 077) == 0 && static_cast<size_t>(info.st_size) <= kMaxRecord;
  if (ok) {
    bytes.resize(static_cast<size_t>(info.st_size));
    ok = pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace

DWORD ExportHandle(const ProcessObject& target, const CvKernelObject& object, DWORD access, HANDLE* value) {
  const std::string record = object.TransferRecord();
  if (record.empty()) return ERROR_NOT_SUPPORTED;
  std::ostringstream header;
  header << kMagic << ' ' << static_cast<uint32_t>(object.Type()) << ' ' << access << ' '
         << target.Facts().startTime << '\n';
  std::string folder;
  if (DWORD status = ProcessFolder(target.Pid(), target.Facts().uid, &folder); status != ERROR_SUCCESS)
    return status;
  uintptr_t written = 0;
  if (DWORD status = WriteRecord(folder, target.Facts().uid, header.str() + record, &written);
      status != ERROR_SUCCESS)
    return status;
  *value = reinterpret_cast<HANDLE>(written);
  return ERROR_SUCCESS;
}

std::optional<ImportedHandle> ImportHandle(uintptr_t value) {
  const std::string folder = OwnFolder();
  if (folder.empty()) return std::nullopt;
  const std::optional<std::string> bytes = ReadTrustedRecord(RecordPath(folder, value));
  if (!bytes) return std::nullopt;
  const size_t end = bytes->find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream header(bytes->substr(0, end));
  std::string magic;
  uint32_t type = 0;
  DWORD access = 0;
  uint64_t startTime = 0;
  if (!(header >> magic >> type >> access >> startTime) || magic != kMagic) return std::nullopt;
  const std::optional<ProcessFacts> self = ReadProcessFacts(getpid());
  if (!self || self->startTime != startTime) return std::nullopt;
  const CvHandleImporter importer = ImporterOf(static_cast<CvObjectType>(type));
  if (!importer) return std::nullopt;
  std::shared_ptr<CvKernelObject> object = importer(bytes->substr(end + 1));
  if (!object || object->Type() != static_cast<CvObjectType>(type)) return std::nullopt;
  return ImportedHandle{std::move(object), access};
}

void RemoveTransferRecord(uintptr_t value) {
  const std::string folder = OwnFolder();
  if (!folder.empty()) unlink(RecordPath(folder, value).c_str());
}

}  // namespace cvsync

void CvRegisterHandleImporter(CvObjectType type, CvHandleImporter importer) {
  std::lock_guard<std::mutex> lock(cvsync::ImportersMutex());
  cvsync::Importers()[type] = importer;
}
