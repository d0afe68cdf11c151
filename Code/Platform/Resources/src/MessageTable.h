// Lookup in a message-table resource (blocks of consecutive ids; entries of u16 length, u16 flags, text).
// Bounds are checked against the resource's size.
#pragma once

#include <Base/Types.h>

#include <string>

class MessageTable {
 public:
  MessageTable(const BYTE* data, DWORD size) : data_(data), size_(size) {}
  // The text of id (flags 1: UTF-16, 0: 8-bit read as Latin-1) up to its first NUL; false when absent.
  bool Find(DWORD id, std::u16string& text) const;

 private:
  bool Read(DWORD offset, void* out, DWORD bytes) const;

  const BYTE* data_;
  DWORD size_;
};
