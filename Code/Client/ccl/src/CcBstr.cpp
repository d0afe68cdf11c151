#include <Ccl/CcBstr.h>

#include <Base/WideFormat.h>
#include <Base/WideString.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <string_view>

namespace {

std::u16string_view View(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view(); }

BSTR Alloc(std::u16string_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Replaces *text by a copy of part when part is shorter; allocation failure leaves *text as it was.
void ReplaceWithPart(BSTR* text, std::u16string_view part) {
  if (part.size() == View(*text).size()) return;
  if (BSTR shorter = Alloc(part)) {
    SysFreeString(*text);
    *text = shorter;
  }
}

bool FormatInto(BSTR* text, const OLECHAR* format, va_list args) {
  std::u16string out;
  if (!text || !format || CvFormatAppendV(out, format, args) < 0) return false;
  BSTR result = Alloc(out);
  if (!result) return false;
  SysFreeString(*text);
  *text = result;
  return true;
}

}  // namespace

void CcBstr::TrimLeft(BSTR* text, OLECHAR c) {
  if (!text) return;
  std::u16string_view v = View(*text);
  size_t first = v.find_first_not_of(c);
  if (!v.empty()) ReplaceWithPart(text, first == v.npos ? std::u16string_view() : v.substr(first));
}

void CcBstr::TrimRight(BSTR* text, OLECHAR c) {
  if (!text) return;
  std::u16string_view v = View(*text);
  size_t last = v.find_last_not_of(c);
  if (!v.empty()) ReplaceWithPart(text, last == v.npos ? std::u16string_view() : v.substr(0, last + 1));
}

BSTR CcBstr::Left(BSTR text, int count) { return Mid(text, 0, count); }

BSTR CcBstr::Mid(BSTR text, int first, int count) {
  std::u16string_view v = View(text);
  size_t from = static_cast<size_t>(std::max(first, 0));
  size_t n = static_cast<size_t>(std::max(count, 0));
  if (from >= v.size()) return nullptr;
  n = std::min(n, v.size() - from);
  return n == 0 ? nullptr : Alloc(v.substr(from, n));
}

BSTR CcBstr::MidFrom(BSTR text, int first) {
  int length = static_cast<int>(View(text).size());
  return Mid(text, first, length - std::max(first, 0));
}

int CcBstr::Find(BSTR text, const OLECHAR* pattern, int start) {
  std::u16string_view v = View(text);
  if (!text || !pattern || start < 0 || static_cast<size_t>(start) > v.size()) return -1;
  size_t at = v.find(std::u16string_view(pattern), static_cast<size_t>(start));
  return at == v.npos ? -1 : static_cast<int>(at);
}

int CcBstr::ReverseFind(BSTR text, OLECHAR c) {
  size_t at = View(text).rfind(c);
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int CcBstr::FindChar(BSTR text, OLECHAR c, int start) {
  std::u16string_view v = View(text);
  if (start < 0 || static_cast<size_t>(start) >= v.size()) return -1;
  size_t at = v.find(c, static_cast<size_t>(start));
  return at == v.npos ? -1 : static_cast<int>(at);
}

int CcBstr::Replace(BSTR* text, const OLECHAR* pattern, const OLECHAR* replacement) {
  if (!text || !pattern || !*pattern) return 0;
  std::u16string_view v = View(*text), from(pattern), to(replacement ? replacement : u"");
  std::u16string out;
  int count = 0;
  size_t pos = 0;
  for (size_t at = v.find(from); at != v.npos; at = v.find(from, pos)) {
    out.append(v.substr(pos, at - pos)).append(to);
    pos = at + from.size();
    ++count;
  }
  if (count == 0) return 0;
  out.append(v.substr(pos));
  BSTR result = Alloc(out);
  if (!result) return -1;
  SysFreeString(*text);
  *text = result;
  return count;
}

int CcBstr::PercentToDollar(BSTR text) {
  int count = 0;
  for (UINT i = 0, n = SysStringLen(text); i < n; ++i) {
    if (text[i] == u'%') {
      text[i] = u'$';
      ++count;
    }
  }
  return count;
}

bool CcBstr::Format(BSTR* text, const OLECHAR* format, ...) {
  va_list args;
  va_start(args, format);
  bool done = FormatInto(text, format, args);
  va_end(args);
  return done;
}

bool CcBstrFormat(BSTR* text, const OLECHAR* format, ...) {
  va_list args;
  va_start(args, format);
  bool done = FormatInto(text, format, args);
  va_end(args);
  return done;
}
