#include "CallerMemory.h"

#include <cerrno>
#include <cstring>

#include <sys/uio.h>
#include <unistd.h>

// The kernel reads the range on our behalf and reports EFAULT where a plain copy would fault. Where the call
// is not allowed (a sandbox that filters it), the bytes are copied directly, as before this check existed.
bool CopyCallerMemory(const void* data, size_t size, std::string* out) {
  std::string bytes(size, '\0');
  if (size == 0) {
    out->clear();
    return true;
  }
  if (!data) return false;
  iovec local{bytes.data(), size};
  iovec remote{const_cast<void*>(data), size};
  ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (got < 0 && errno != EFAULT) {
    std::memcpy(bytes.data(), data, size);
    got = static_cast<ssize_t>(size);
  }
  if (got != static_cast<ssize_t>(size)) return false;
  *out = std::move(bytes);
  return true;
}
