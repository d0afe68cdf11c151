#include "KsRecoveryLogText.h"

namespace edm {

bool KsRecoveryLogIsEscaped(char16_t c, bool inComponent) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case u'"':
    case u'%':
    case u'!':
    case u'^':
    case u'&':
    case u'|':
    case u'<':
    case u'>':
    case u'$':
    case u'`':
    case u'#':
      return true;
    case u'\\':
    case u'/':
      return inComponent;
    default:
      return false;
  }
}

std::u16string KsRecoveryLogEscape(std::u16string_view text, bool inComponent) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (!KsRecoveryLogIsEscaped(c, inComponent)) {
      out += c;
      continue;
    }
    out += u'#';
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
  }
  return out;
}

std::u16string KsRecoveryLogEscapePath(std::u16string_view path) {
  std::u16string out;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find(u'\\', start);
    const size_t stop = end == std::u16string_view::npos ? path.size() : end;
    out += KsRecoveryLogEscape(path.substr(start, stop - start), true);
    if (end == std::u16string_view::npos) break;
    out += u'\\';
    start = end + 1;
  }
  return out;
}

}  // namespace edm
