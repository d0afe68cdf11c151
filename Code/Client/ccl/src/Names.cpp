#include <Ccl/Names.h>

#include <Base/WideString.h>

#include <unicode/uchar.h>

#include <string_view>

namespace {

// The device names a file cannot be called, with or without an extension.
bool IsDeviceName(std::u16string_view stem) {
  static constexpr std::u16string_view kFixed[] = {u"CON", u"PRN", u"AUX", u"NUL"};
  for (auto name : kFixed) {
    if (CvIEquals(stem, name)) return true;
  }
  if (stem.size() != 4 || stem[3] < u'1' || stem[3] > u'9') return false;
  return CvIEquals(stem.substr(0, 3), u"COM") || CvIEquals(stem.substr(0, 3), u"LPT");
}

bool IsForbiddenChar(char16_t c) {
  return (c >= 1 && c <= 31) || std::u16string_view(u"\"*/:<>?\\|").find(c) != std::u16string_view::npos;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsLetter(char16_t c, DWORD flags) {
  return (flags & CC_FILTER_UNICODE_LETTERS) ? u_isalpha(c) : IsAsciiLetter(c);
}

bool IsKept(char16_t c, DWORD flags) {
  if (IsLetter(c, flags) || IsDigit(c) || c == u'_') return true;
  switch (c) {
    case u' ': return flags & CC_FILTER_BLANK;
    case u'$': return flags & CC_FILTER_DOLLAR;
    case u'.': return flags & CC_FILTER_DOT;
    case u'-': return flags & CC_FILTER_HYPHEN;
    case u'@': return flags & CC_FILTER_AT;
    default: return false;
  }
}

}  // namespace

bool CcIsValidFileName(const char16_t* name) {
  if (!name) return false;
  std::u16string_view v(name);
  if (v.find_first_not_of(u' ') == v.npos) return false;
  if (v.front() == u' ' || v.front() == u'.' || v.back() == u' ' || v.back() == u'.') return false;
  for (char16_t c : v) {
    if (IsForbiddenChar(c)) return false;
  }
  if (CvIEquals(v, u"clock$")) return false;
  return !IsDeviceName(v.substr(0, v.find(u'.')));
}

CString CcFilterChars(const char16_t* text, int maxLength, DWORD flags) {
  std::u16string_view v(text ? text : u"");
  size_t i = 0;
  while (i < v.size() && !IsLetter(v[i], flags) && !((flags & CC_FILTER_LEADING_DIGITS) && IsDigit(v[i]))) ++i;
  std::u16string out;
  for (; i < v.size() && (maxLength <= 0 || static_cast<int>(out.size()) < maxLength); ++i) {
    if (IsKept(v[i], flags)) out += v[i];
  }
  return CString(std::move(out));
}

bool CcIsValidXmlChar(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\r';
  return c < 0xFFFE;
}

bool CcQuoteIfBlank(CString& text) {
  if (text.Find(u' ') < 0) return false;
  bool added = false;
  if (text.GetAt(0) != u'"') {
    text.Insert(0, u'"');
    added = true;
  }
  if (text.GetLength() < 2 || text.GetAt(text.GetLength() - 1) != u'"') {
    text += u'"';
    added = true;
  }
  return added;
}

bool CcAddTrailingChar(CString& text, char16_t c) {
  if (!text.IsEmpty() && text.GetAt(text.GetLength() - 1) == c) return false;
  text += c;
  return true;
}

bool CcAddTrailingBackslash(CString& text) { return CcAddTrailingChar(text, u'\\'); }

bool CcRemoveTrailingBackslashes(CString& text) {
  int before = text.GetLength();
  text.TrimRight(u'\\');
  return text.GetLength() != before;
}
