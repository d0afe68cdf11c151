#include "ProtectionKey.h"

#include "SidBytes.h"
#include "ThreadIdentity.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace cvsec {

namespace {

// Whose key the user scope uses: the thread's impersonated user, else the process user; and the uid that must own
// it (a token without a Unix account has its key kept by the process user).
struct KeyUser {
  SidBytes sid;
  uid_t uid = 0;
};

KeyUser UserOfThread() {
  const std::shared_ptr<AccessToken> token = ThreadImpersonation();
  if (!token) return KeyUser{UnixUserSid(geteuid()), geteuid()};
  const TokenContents& identity = token->Identity();
  return KeyUser{identity.user, identity.unix ? identity.unix->uid : geteuid()};
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Says which file and why: an error code alone cannot name the key, and an administrator must know which file
// to restore or to fix.
DWORD Refuse(const std::string& path, const char* why, DWORD error) {
  std::fprintf(stderr, "corvana: data protection key %s: %s\n", path.c_str(), why);
  return error;
}

std::string IssuedMarker(const std::string& path) { return path + ".issued"; }

bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

bool SyncFolder(const std::string& path) {
  const std::string folder = path.substr(0, path.rfind('/'));
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// The marker that a key was issued at path; it outlives the key file, so a lost key is reported and never
// silently replaced. Already there: true.
bool MarkIssued(const std::string& path) {
  const int fd = open(IssuedMarker(path).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Writes a fresh key beside the final name, then links it into place: link() fails when another process won
// the race, and nobody ever reads a half-written key. The marker and the new names are made durable with the
// folder before the key is used, so no secret is protected with a key a crash could take away.
bool CreateKey(const std::string& path, uid_t owner) {
  uint8_t key[ProtectionKey::kSize];
  if (RAND_bytes(key, sizeof key) != 1) return false;
  const std::string temp = path + ".new." + std::to_string(getpid()) + "." + std::to_string(gettid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && fchmod(fd, 0600) == 0 && (owner == geteuid() || fchown(fd, owner, static_cast<gid_t>(-1)) == 0) &&
            WriteAll(fd, key, sizeof key) && fsync(fd) == 0;
  OPENSSL_cleanse(key, sizeof key);
  if (fd >= 0) close(fd);
  ok = ok && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  unlink(temp.c_str());
  return ok && MarkIssued(path) && SyncFolder(path);
}

// A missing key is made only where no secret can depend on one: never for reading protected data (the blob
// proves a key existed), never where a key was issued before, and the machine's only by root.
DWORD CheckMayCreate(const std::string& path, bool machineScope, bool forReading) {
  if (forReading) return Refuse(path, "missing; data protected with it cannot be read", ERROR_FILE_NOT_FOUND);
  // The marker is made after its key is linked into place, so a key that a concurrent first user linked since
  // this caller looked is there now: not missing.
  if (Exists(IssuedMarker(path)) && !Exists(path)) {
    return Refuse(path, "missing, though a key was issued there; restore it (a new key would leave every secret "
                        "protected with the old one unreadable)", ERROR_FILE_NOT_FOUND);
  }
  if (machineScope && geteuid() != 0) return Refuse(path, "missing; only root makes the machine key",
                                                    ERROR_ACCESS_DENIED);
  return ERROR_SUCCESS;
}

// In a shared root anyone may be able to write the folder: only a key its rightful owner made, readable by
// nobody else, is used.
DWORD CheckOwnerAndMode(int fd, const std::string& path, bool machineScope, uid_t owner) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Refuse(path, "not a file", ERROR_ACCESS_DENIED);
  if (st.st_uid != owner) {
    return Refuse(path, machineScope ? "not owned by root" : "not owned by the user", ERROR_ACCESS_DENIED);
  }
  if ((st.st_mode & 066) != 0) return Refuse(path, "group or others may read or write it", ERROR_ACCESS_DENIED);
  return ERROR_SUCCESS;
}

int OpenKey(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }

bool ReadKey(int fd, uint8_t* out) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(ProtectionKey::kSize)) return false;
  size_t got = 0;
  while (got < ProtectionKey::kSize) {
    const ssize_t n = read(fd, out + got, ProtectionKey::kSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ProtectionKey::~ProtectionKey() { OPENSSL_cleanse(bytes_, sizeof bytes_); }

DWORD ProtectionKey::PathFor(bool machineScope, std::string* path) {
  std::string folder;
  if (DWORD status = CvStateDir(machineScope ? "keys" : "keys/users", &folder); status != ERROR_SUCCESS) {
    return status;
  }
  if (machineScope) {
    *path = folder + "/machine.key";
  } else {
    *path = folder + "/" + SidTextUtf8(UserOfThread().sid.data()) + ".key";
  }
  return ERROR_SUCCESS;
}

DWORD ProtectionKey::Load(bool machineScope, Use use) {
  ProcessFileScope files;
  const uid_t owner = machineScope ? 0 : UserOfThread().uid;
  std::string path;
  if (DWORD status = PathFor(machineScope, &path); status != ERROR_SUCCESS) return status;
  int fd = OpenKey(path);
  if (fd < 0 && errno == ENOENT) {
    if (DWORD status = CheckMayCreate(path, machineScope, use == Use::kUnprotect); status != ERROR_SUCCESS) {
      return status;
    }
    if (!CreateKey(path, owner)) return Refuse(path, "cannot be made", ERROR_ACCESS_DENIED);
    fd = OpenKey(path);
  }
  if (fd < 0) return Refuse(path, "cannot be opened", ERROR_ACCESS_DENIED);
  DWORD status = CheckOwnerAndMode(fd, path, machineScope, owner);
  if (status == ERROR_SUCCESS && !ReadKey(fd, bytes_)) status = Refuse(path, "cannot be read", ERROR_ACCESS_DENIED);
  close(fd);
  if (status != ERROR_SUCCESS) {
    OPENSSL_cleanse(bytes_, sizeof bytes_);
    return status;
  }
  // A key made before markers were kept gets its marker on first use.
  if (!Exists(IssuedMarker(path)) && MarkIssued(path)) SyncFolder(path);
  return ERROR_SUCCESS;
}

}  // namespace cvsec
