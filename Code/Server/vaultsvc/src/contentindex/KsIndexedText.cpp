#include "KsIndexedText.h"

namespace edm {

namespace {

// The length of a UTF-8 sequence by its lead byte; 0 for a byte that cannot lead one.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

bool KsIndexedText::Decode(const std::vector<unsigned char>& bytes, bool cut, std::u16string* text) {
  text->clear();
  const unsigned char* at = bytes.data();
  const size_t size = bytes.size();
  if (size >= 2 && at[0] == 0xFF && at[1] == 0xFE) return DecodeUtf16(at + 2, size - 2, cut, text);
  if (size >= 3 && at[0] == 0xEF && at[1] == 0xBB && at[2] == 0xBF) return DecodeUtf8(at + 3, size - 3, cut, text);
  return DecodeUtf8(at, size, cut, text);
}

bool KsIndexedText::Allowed(char32_t c) {
  if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r') return true;
  return c >= 0x20 && c != 0x7F;
}

void KsIndexedText::Append(char32_t c, std::u16string* text) {
  if (c < 0x10000) {
    text->push_back(static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  text->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  text->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

bool KsIndexedText::DecodeUtf8(const unsigned char* at, size_t size, bool cut, std::u16string* text) {
  text->reserve(size);
  size_t i = 0;
  while (i < size) {
    const size_t length = SequenceLength(at[i]);
    if (length == 0) return false;
    if (i + length > size) return cut;  // a character cut by the cap
    char32_t c = length == 1 ? at[i] : at[i] & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((at[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (at[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are malformed.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    if (!Allowed(c)) return false;
    Append(c, text);
    i += length;
  }
  return true;
}

bool KsIndexedText::DecodeUtf16(const unsigned char* at, size_t size, bool cut, std::u16string* text) {
  if (size % 2 && !cut) return false;
  const size_t units = size / 2;
  text->reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const char16_t unit = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == units) return cut;
      const char16_t low = static_cast<char16_t>(at[2 * i + 2] | (at[2 * i + 3] << 8));
      if (low < 0xDC00 || low > 0xDFFF) return false;
      text->push_back(unit);
      text->push_back(low);
      ++i;
      continue;
    }
    if (!Allowed(unit)) return false;
    text->push_back(unit);
  }
  return true;
}

}  // namespace edm
