#include "ExactUtf8.h"

namespace {

struct Lead {
  int length;        // bytes in the sequence, 0 for a byte that cannot start one
  char32_t bits;     // the lead byte's payload
  char32_t minimum;  // smallest code point of that length (anything lower is overlong)
};

Lead ReadLead(unsigned char c) {
  if (c < 0x80) return {1, c, 0};
  if ((c & 0xE0) == 0xC0) return {2, c & 0x1Fu, 0x80};
  if ((c & 0xF0) == 0xE0) return {3, c & 0x0Fu, 0x800};
  if ((c & 0xF8) == 0xF0) return {4, c & 0x07u, 0x10000};
  return {0, 0, 0};
}

void AppendUtf16(char32_t cp, std::u16string* out) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
    return;
  }
  cp -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

}  // namespace

size_t DecodeUtf8Exactly(std::string_view utf8, std::u16string* out) {
  out->clear();
  out->reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    Lead lead = ReadLead(static_cast<unsigned char>(utf8[i]));
    if (lead.length == 0 || i + lead.length > utf8.size()) return i;
    char32_t cp = lead.bits;
    for (int k = 1; k < lead.length; ++k) {
      unsigned char c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < lead.minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    AppendUtf16(cp, out);
    i += lead.length;
  }
  return std::string_view::npos;
}
