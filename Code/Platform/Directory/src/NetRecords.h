// Building NetAPI results: an array of fixed-size records followed by their strings and SIDs, in one block from
// NetApiBufferAllocate, cut to what the caller's preferred length allows.
#pragma once

#include <Directory/NetApi.h>
#include <Security/PackedBlock.h>

#include <functional>
#include <string>

namespace cvdir {

// Fills record index at offset of block (its fixed part is zero until then).
using FillRecord = std::function<void(cvsec::PackedBlock& block, size_t offset, size_t index)>;

// Hands out records [first, count) that fit in prefMaxLength bytes (at least one): *buffer, *entriesRead, and
// *totalEntries (count - first). NERR_Success when all went, ERROR_MORE_DATA otherwise.
NET_API_STATUS HandOutRecords(size_t recordSize, size_t first, size_t count, const FillRecord& fill,
                              DWORD prefMaxLength, LPBYTE* buffer, LPDWORD entriesRead, LPDWORD totalEntries);
// One record (the Get calls).
NET_API_STATUS HandOutRecord(size_t recordSize, const FillRecord& fill, LPBYTE* buffer);

// Null, empty or this computer; else the code another server gets.
NET_API_STATUS CheckServer(LPCWSTR server);

// Puts text after the records and points the string pointer at offset to it.
inline void PutText(cvsec::PackedBlock& block, size_t offset, const std::u16string& text) {
  block.AppendText(offset, text);
}

// The NetAPI boundary: no exception leaves a call.
template <typename Body>
NET_API_STATUS GuardedNet(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace cvdir
