#include "MessageFormatter.h"

#include <Base/Errors.h>
#include <Base/WideFormat.h>

#include <algorithm>

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads "%<n>[!directive!]" at text[i] (i after the '%'); returns false when text[i] starts no insert.
bool ParseInsert(const std::u16string& text, size_t& i, size_t& number, std::u16string& directive) {
  if (i >= text.size() || text[i] < u'1' || text[i] > u'9') return false;
  number = text[i++] - u'0';
  if (i < text.size() && IsDigit(text[i])) number = number * 10 + (text[i++] - u'0');
  directive = u"s";
  if (i < text.size() && text[i] == u'!') {
    size_t end = text.find(u'!', i + 1);
    if (end == std::u16string::npos) end = text.size();
    directive = text.substr(i + 1, end - i - 1);
    i = end < text.size() ? end + 1 : end;
  }
  return true;
}

size_t Stars(const std::u16string& directive) {
  size_t n = 0;
  for (char16_t c : directive) n += c == u'*';
  return n;
}

// Formats one argument with a printf conversion ("ws", "d", "5.2s", "08lX", "I64u", "*d" with the star
// already replaced). The argument is passed as the C type the conversion reads.
bool FormatOne(const std::u16string& directive, DWORD_PTR value, std::u16string& out) {
  if (directive.empty()) return false;
  size_t body = 0;
  while (body < directive.size() && std::u16string_view(u"-+ #0").find(directive[body]) != std::u16string_view::npos) ++body;
  while (body < directive.size() && (IsDigit(directive[body]) || directive[body] == u'.')) ++body;
  std::u16string head = u"%" + directive.substr(0, body);
  std::u16string length = directive.substr(body, directive.size() - body - 1);
  char16_t conversion = directive.back();
  bool narrow = length == u"h" || (conversion == u'S' && length.empty()) || (conversion == u'C' && length.empty());
  std::u16string format;
  if (conversion == u's' || conversion == u'S') {
    format = head + (narrow ? u"hs" : u"s");
    out += narrow ? CvFormat(format.c_str(), reinterpret_cast<const char*>(value))
                  : CvFormat(format.c_str(), reinterpret_cast<const char16_t*>(value));
    return true;
  }
  if (conversion == u'c' || conversion == u'C') {
    format = head + (narrow ? u"hc" : u"c");
    out += CvFormat(format.c_str(), static_cast<int>(value));
    return true;
  }
  if (conversion == u'p') {
    out += CvFormat((head + u"p").c_str(), reinterpret_cast<void*>(value));
    return true;
  }
  if (std::u16string_view(u"diouxX").find(conversion) == std::u16string_view::npos) return false;
  bool wide64 = length == u"I64" || length == u"ll" || length == u"I" || length == u"z" || length == u"t";
  if (wide64) {
    out += CvFormat((head + u"ll" + conversion).c_str(), static_cast<long long>(value));
  } else {
    bool keepShort = length == u"h" || length == u"hh";
    out += CvFormat((head + (keepShort ? length : u"") + conversion).c_str(),
                    static_cast<int>(static_cast<DWORD>(value)));
  }
  return true;
}

// Replaces each '*' of directive with the next argument (as a number), advancing next.
bool ResolveStars(std::u16string& directive, const std::vector<DWORD_PTR>& args, size_t& next) {
  for (size_t star; (star = directive.find(u'*')) != std::u16string::npos;) {
    if (next >= args.size()) return false;
    std::u16string number = CvFormat(u"%d", static_cast<int>(args[next++]));
    directive.replace(star, 1, number);
  }
  return true;
}

// Breaks each line (separated by CR LF) at the last space before width characters.
std::u16string Wrap(const std::u16string& text, size_t width) {
  std::u16string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u"\r\n", start);
    std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    while (line.size() > width) {
      size_t cut = line.rfind(u' ', width);
      if (cut == std::u16string::npos || cut == 0) cut = width;
      out += line.substr(0, cut) + u"\r\n";
      line.erase(0, cut < line.size() && line[cut] == u' ' ? cut + 1 : cut);
    }
    out += line;
    if (end == std::u16string::npos) break;
    out += u"\r\n";
    start = end + 2;
  }
  return out;
}

// The escapes that expand whether or not inserts are: line break, carriage return, tab and end of text.
bool IsControlEscape(char16_t c) { return c == u'n' || c == u'r' || c == u't' || c == u'0'; }

}  // namespace

size_t MessageFormatter::ArgumentsNeeded(const std::u16string& text) {
  size_t needed = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    size_t j = i + 1, number = 0;
    std::u16string directive;
    if (ParseInsert(text, j, number, directive)) {
      needed = std::max(needed, number + Stars(directive));
      i = j - 1;
    } else {
      ++i;  // an escape: skip the character after '%'
    }
  }
  return needed;
}

bool MessageFormatter::Expand(const std::u16string& text, const std::vector<DWORD_PTR>& args, DWORD width,
                              bool ignoreInserts, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    char16_t c = text[i++];
    if (width != 0 && (c == u'\r' || c == u'\n')) {
      if (c == u'\r' && i < text.size() && text[i] == u'\n') ++i;
      out += u' ';  // the text's own line breaks give way to the width rule
      continue;
    }
    if (c != u'%' || i >= text.size()) {
      out += c;
      continue;
    }
    if (ignoreInserts && !IsControlEscape(text[i])) {
      out += c;  // inserts and the other escapes stay as written, for a later call to expand
      out += text[i++];
      continue;
    }
    size_t number = 0;
    std::u16string directive;
    if (ParseInsert(text, i, number, directive)) {
      size_t next = number - 1;  // a '*' width or precision reads an argument before the value
      if (!ResolveStars(directive, args, next) || next >= args.size() || !FormatOne(directive, args[next], out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
      continue;
    }
    char16_t e = text[i++];
    if (e == u'0') break;
    out += e == u'n' ? std::u16string(u"\r\n") : e == u'r' ? u"\r" : e == u't' ? u"\t" : std::u16string(1, e);
  }
  if (width != 0 && width != 0xFF) out = Wrap(out, width);
  return true;
}
