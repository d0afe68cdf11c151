#include "NetRecords.h"

#include <Base/LocalMemory.h>
#include <Security/AccountDirectory.h>

#include <new>

namespace cvdir {

namespace {

size_t RecordBytes(size_t recordSize, const FillRecord& fill, size_t index) {
  cvsec::PackedBlock one(recordSize);
  fill(one, 0, index);
  return one.Size();
}

NET_API_STATUS Allocate(const cvsec::PackedBlock& block, LPBYTE* buffer) {
  void* memory = nullptr;
  if (NET_API_STATUS status = NetApiBufferAllocate(static_cast<DWORD>(block.Size()), &memory)) return status;
  block.CopyTo(memory);
  *buffer = static_cast<LPBYTE>(memory);
  return NERR_Success;
}

}  // namespace

NET_API_STATUS HandOutRecords(size_t recordSize, size_t first, size_t count, const FillRecord& fill,
                              DWORD prefMaxLength, LPBYTE* buffer, LPDWORD entriesRead, LPDWORD totalEntries) {
  const size_t total = first < count ? count - first : 0;
  size_t taken = total;
  if (prefMaxLength != MAX_PREFERRED_LENGTH) {
    size_t bytes = 0;
    for (taken = 0; taken < total; ++taken) {
      bytes += RecordBytes(recordSize, fill, first + taken);
      if (taken > 0 && bytes > prefMaxLength) break;
    }
  }
  cvsec::PackedBlock block(recordSize * taken);
  for (size_t i = 0; i < taken; ++i) fill(block, i * recordSize, first + i);
  if (NET_API_STATUS status = Allocate(block, buffer)) return status;
  *entriesRead = static_cast<DWORD>(taken);
  *totalEntries = static_cast<DWORD>(total);
  return taken == total ? NERR_Success : ERROR_MORE_DATA;
}

NET_API_STATUS HandOutRecord(size_t recordSize, const FillRecord& fill, LPBYTE* buffer) {
  cvsec::PackedBlock block(recordSize);
  fill(block, 0, 0);
  return Allocate(block, buffer);
}

NET_API_STATUS CheckServer(LPCWSTR server) {
  return !server || cvsec::IsThisComputerName(server) ? NERR_Success : ERROR_BAD_NETPATH;
}

}  // namespace cvdir

extern "C" NET_API_STATUS NetApiBufferAllocate(DWORD byteCount, LPVOID* buffer) {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  *buffer = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, byteCount ? byteCount : 1);
  return *buffer ? NERR_Success : ERROR_NOT_ENOUGH_MEMORY;
}

extern "C" NET_API_STATUS NetApiBufferFree(LPVOID buffer) {
  LocalFree(buffer);
  return NERR_Success;
}
