#include "RegFile.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>

#include "ExactUtf8.h"
#include "KeyEnumeration.h"
#include "RegImporter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxColumns = 80;

struct RootName {
  const char16_t* shortName;
  const char16_t* longName;
  HKEY key;
};

const RootName* Roots() {
  static const RootName roots[] = {
      {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {u"HKU", u"HKEY_USERS", HKEY_USERS},
      {nullptr, nullptr, nullptr},
  };
  return roots;
}

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

std::u16string Hex(unsigned value, int digits) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out(digits, u'0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xF];
  return out;
}

// Lower-case hex without leading zeros: the type in "hex(N):".
std::u16string ShortHex(DWORD value) {
  std::u16string digits = Hex(value, 8);
  return digits.substr(std::min(digits.find_first_not_of(u'0'), digits.size() - 1));
}

bool HasLineBreak(std::u16string_view text) { return text.find_first_of(u"\r\n") != std::u16string_view::npos; }

// A REG_SZ that reads back the same from "name"="text": even size, one terminator at the end, none inside, and
// no line break (which would end the line).
bool IsPlainString(const std::string& data) {
  if (data.size() < 2 || data.size() % 2) return false;
  std::u16string_view text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
  return text.find(u'\0') == text.size() - 1 && !HasLineBreak(text);
}

// Appends directly to *text, since data runs to megabytes.
void AppendHex(const std::u16string& start, const std::string& data, std::u16string* text) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  text->reserve(text->size() + start.size() + data.size() * 3 + data.size() / 8);
  *text += start;
  size_t column = start.size();
  for (size_t i = 0; i < data.size(); ++i) {
    bool last = i + 1 == data.size();
    if (column + (last ? 2 : 3) + 1 > kMaxColumns) {  // room for "xx," and a trailing "\"
      *text += u"\\\r\n  ";
      column = 2;
    }
    auto byte = static_cast<unsigned char>(data[i]);
    text->push_back(kDigits[byte >> 4]);
    text->push_back(kDigits[byte & 0xF]);
    if (!last) text->push_back(u',');
    column += last ? 2 : 3;
  }
  *text += u"\r\n";
}

void AppendValue(const std::u16string& name, DWORD type, const std::string& data, std::u16string* text) {
  std::u16string line = (name.empty() ? std::u16string(u"@") : QuoteRegText(name)) + u"=";
  if (type == REG_SZ && IsPlainString(data)) {
    std::u16string_view s(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2 - 1);
    *text += line + QuoteRegText(s) + u"\r\n";
  } else if (type == REG_DWORD && data.size() == 4) {
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    *text += line + u"dword:" + Hex(v, 8) + u"\r\n";
  } else if (type == REG_BINARY) {
    AppendHex(line + u"hex:", data, text);
  } else {
    AppendHex(line + u"hex(" + ShortHex(type) + u"):", data, text);
  }
}

LONG ExportOpenKey(HKEY key, const std::u16string& fullName, std::u16string* text, std::string* error) {
  // A header has no escapes, and a line break would end it early: such a key cannot be written.
  if (HasLineBreak(fullName)) {
    *error = "The key " + WideToUtf8(fullName) + " has a line break in its name, which a registry file cannot hold.";
    return ERROR_INVALID_DATA;
  }
  *text += u"[" + fullName + u"]\r\n";
  std::u16string name;
  std::string data;
  DWORD type = 0;
  LONG status = ERROR_SUCCESS;
  for (DWORD i = 0; (status = EnumValueAt(key, i, &name, &type, &data)) == ERROR_SUCCESS; ++i) {
    AppendValue(name, type, data, text);
  }
  if (status != ERROR_NO_MORE_ITEMS) return status;
  *text += u"\r\n";
  for (DWORD i = 0; (status = EnumKeyAt(key, i, &name)) == ERROR_SUCCESS; ++i) {
    HKEY child = nullptr;
    status = RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &child);
    if (status == ERROR_SUCCESS) status = ExportOpenKey(child, fullName + u"\\" + name, text, error);
    if (child) RegCloseKey(child);
    if (status != ERROR_SUCCESS) return status;
  }
  return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
}

// The line number (1-based) of offset in text.
template <typename Text>
size_t LineOf(const Text& text, size_t offset) {
  return 1 + std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n');
}

bool DecodeUtf16(std::string_view bytes, std::u16string* text, std::string* error) {
  if (bytes.size() % 2) {
    *error = "the file ends inside a character (cut short?)";
    return false;
  }
  text->resize(bytes.size() / 2);
  for (size_t i = 0; i < text->size(); ++i) {
    (*text)[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return true;
}

bool DecodeUtf8(std::string_view bytes, std::u16string* text, std::string* error) {
  size_t bad = DecodeUtf8Exactly(bytes, text);
  if (bad == std::string_view::npos) return true;
  *error = "line " + std::to_string(LineOf(bytes, bad)) + ": not valid UTF-8 (byte " + std::to_string(bad) + ")";
  return false;
}

std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = std::min(text.find(u'\n', start), text.size());
    std::u16string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == u'\r' || line.back() == u' ' || line.back() == u'\t')) line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool ParseKeyName(const std::u16string& name, HKEY* root, std::u16string* sub, std::u16string* longName) {
  size_t cut = name.find(u'\\');
  std::u16string_view first = std::u16string_view(name).substr(0, cut);
  for (const RootName* r = Roots(); r->key; ++r) {
    if (EqualsAsciiNoCase(first, r->shortName) || EqualsAsciiNoCase(first, r->longName)) {
      *root = r->key;
      *longName = r->longName;
      *sub = cut == std::u16string::npos ? std::u16string() : name.substr(cut + 1);
      while (!sub->empty() && sub->back() == u'\\') sub->pop_back();
      return true;
    }
  }
  return false;
}

std::u16string RegFileHeader() { return u"Windows Registry Editor Version 5.00\r\n\r\n"; }

std::u16string QuoteRegText(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c == u'\n' ? std::u16string(u"\\n") : c == u'\r' ? std::u16string(u"\\r") : std::u16string(1, c);
  }
  return out + u"\"";
}

bool ParseRegQuoted(std::u16string_view line, size_t* i, std::u16string* out) {
  for (++*i; *i < line.size(); ++*i) {
    char16_t c = line[*i];
    if (c == u'"') {
      ++*i;
      return true;
    }
    if (c == u'\\' && *i + 1 < line.size()) {
      c = line[++*i];
      c = c == u'n' ? u'\n' : c == u'r' ? u'\r' : c;
    }
    *out += c;
  }
  return false;
}

LONG ExportKeyText(HKEY root, const std::u16string& longName, const std::u16string& sub, std::u16string* text,
                   std::string* error) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return status;
  status = ExportOpenKey(key, sub.empty() ? longName : longName + u"\\" + sub, text, error);
  RegCloseKey(key);
  return status;
}

std::string EncodeRegFile(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

bool DecodeRegFile(const std::string& bytes, std::u16string* text, std::string* error) {
  std::string_view view = bytes;
  bool utf16 = view.substr(0, 2) == "\xFF\xFE";
  if (utf16) view.remove_prefix(2);
  else if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  if (!(utf16 ? DecodeUtf16(view, text, error) : DecodeUtf8(view, text, error))) return false;
  // NUL ends a string for every reader after us: refuse it rather than cut the value there.
  if (size_t nul = text->find(u'\0'); nul != std::u16string::npos) {
    *error = "line " + std::to_string(LineOf(*text, nul)) + ": a NUL character";
    return false;
  }
  return true;
}

LONG ImportRegText(const std::u16string& text, std::string* error) {
  RegImporter importer(SplitLines(text));
  LONG status = importer.Run();
  *error = importer.error();
  return status;
}
