#include "ProtectionKey.h"

#include "SidBytes.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace cvsec {

namespace {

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

// Writes a fresh key beside the final name, then links it into place: link() fails when another process won
// the race, and nobody ever reads a half-written key.
bool CreateKey(const std::string& path) {
  uint8_t key[ProtectionKey::kSize];
  if (RAND_bytes(key, sizeof key) != 1) return false;
  const std::string temp = path + ".new." + std::to_string(getpid()) + "." + std::to_string(gettid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && fchmod(fd, 0600) == 0 && WriteAll(fd, key, sizeof key) && fsync(fd) == 0;
  OPENSSL_cleanse(key, sizeof key);
  if (fd >= 0) close(fd);
  ok = ok && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  unlink(temp.c_str());
  return ok;
}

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

std::string ProtectionKey::PathFor(bool machineScope) {
  if (machineScope) return CvStateDir("keys") + "/machine.key";
  const SidBytes user = UnixUserSid(geteuid());
  return CvStateDir("keys/users") + "/" + SidTextUtf8(user.data()) + ".key";
}

DWORD ProtectionKey::Load(bool machineScope) {
  const std::string path = PathFor(machineScope);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && CreateKey(path)) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  const bool ok = ReadKey(fd, bytes_);
  close(fd);
  if (!ok) OPENSSL_cleanse(bytes_, sizeof bytes_);
  return ok ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace cvsec
