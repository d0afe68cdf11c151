#include "CallerMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/uio.h>
#include <unistd.h>

namespace {

// Read in pieces, so that a size far beyond the caller's real buffer fails at its end instead of first
// reserving memory for all of it.
constexpr size_t kPiece = 1 << 20;

// Copies size bytes at data to the end of out; false at the first byte that cannot be read. The kernel reads on
// our behalf and reports EFAULT where a plain copy would fault. Where the call is not allowed (a sandbox that
// filters it), the bytes are copied directly, as before this check existed.
bool AppendReadable(const char* data, size_t size, std::string* out) {
  const size_t at = out->size();
  out->resize(at + size);
  iovec local{out->data() + at, size};
  iovec remote{const_cast<char*>(data), size};
  ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (got < 0 && errno != EFAULT) {
    std::memcpy(out->data() + at, data, size);
    got = static_cast<ssize_t>(size);
  }
  return got == static_cast<ssize_t>(size);
}

}  // namespace

bool CopyCallerMemory(const void* data, size_t size, std::string* out) {
  std::string bytes;
  if (size && !data) return false;
  for (size_t done = 0; done < size; done += kPiece) {
    const size_t piece = std::min(kPiece, size - done);
    if (!AppendReadable(static_cast<const char*>(data) + done, piece, &bytes)) return false;
  }
  *out = std::move(bytes);
  return true;
}
