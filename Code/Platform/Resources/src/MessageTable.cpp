#include "MessageTable.h"

#include <cstring>

bool MessageTable::Read(DWORD offset, void* out, DWORD bytes) const {
  if (offset > size_ || bytes > size_ - offset) return false;
  memcpy(out, data_ + offset, bytes);
  return true;
}

bool MessageTable::Find(DWORD id, std::u16string& text) const {
  DWORD blocks = 0;
  if (!Read(0, &blocks, 4) || blocks > size_ / 12) return false;
  for (DWORD b = 0; b < blocks; ++b) {
    DWORD block[3];  // low id, high id, offset of the first entry
    if (!Read(4 + b * 12, block, sizeof block)) return false;
    if (id < block[0] || id > block[1]) continue;
    DWORD offset = block[2];
    for (DWORD skip = id - block[0];; --skip) {
      WORD header[2];  // length including the header, flags
      if (!Read(offset, header, sizeof header) || header[0] < 4) return false;
      if (skip == 0) {
        DWORD bytes = header[0] - 4u;
        if (offset + 4 > size_ || bytes > size_ - offset - 4) return false;
        const BYTE* p = data_ + offset + 4;
        text.clear();
        if (header[1] & 1) {
          for (DWORD i = 0; i + 1 < bytes; i += 2) {
            char16_t c = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
            if (c == 0) break;
            text.push_back(c);
          }
        } else {
          for (DWORD i = 0; i < bytes && p[i]; ++i) text.push_back(p[i]);
        }
        return true;
      }
      offset += header[0];
    }
  }
  return false;
}
