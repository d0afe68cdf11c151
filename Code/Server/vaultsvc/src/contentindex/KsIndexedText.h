// KsIndexedText: whether the first bytes of a document's content are text the full-text index can take, and that
// text. Text is UTF-8 (an optional byte-order mark dropped) or UTF-16 little-endian with its byte-order mark;
// bytes that are not well-formed in that encoding, a NUL, or a control character other than the layout ones
// (tab, line feed, form feed, carriage return) make the content "not text": its words are not indexed, since
// the index would only fill with noise from it.
//
// The bytes may be cut short of the content's end (the reader caps what it reads): an encoded character cut at
// the end of such bytes is dropped rather than counted as malformed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace edm {

class KsIndexedText {
 public:
  // True with *text set when bytes are text; cut: bytes stop before the content's end.
  static bool Decode(const std::vector<unsigned char>& bytes, bool cut, std::u16string* text);

 private:
  static bool DecodeUtf8(const unsigned char* at, size_t size, bool cut, std::u16string* text);
  static bool DecodeUtf16(const unsigned char* at, size_t size, bool cut, std::u16string* text);
  static bool Allowed(char32_t c);
  static void Append(char32_t c, std::u16string* text);
};

}  // namespace edm
