#include "RegFile.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>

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

std::u16string Quote(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
  return out + u"\"";
}

// A REG_SZ that reads back the same from "name"="text": even size, one terminator at the end, none inside.
bool IsPlainString(const std::string& data) {
  if (data.size() < 2 || data.size() % 2) return false;
  std::u16string_view text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
  return text.find(u'\0') == text.size() - 1;
}

void AppendHex(std::u16string line, const std::string& data, std::u16string* text) {
  for (size_t i = 0; i < data.size(); ++i) {
    bool last = i + 1 == data.size();
    if (line.size() + (last ? 2 : 3) + 1 > kMaxColumns) {  // room for "xx," and a trailing "\"
      *text += line + u"\\\r\n";
      line = u"  ";
    }
    line += Hex(static_cast<unsigned char>(data[i]), 2);
    if (!last) line += u',';
  }
  *text += line + u"\r\n";
}

void AppendValue(const std::u16string& name, DWORD type, const std::string& data, std::u16string* text) {
  std::u16string line = (name.empty() ? std::u16string(u"@") : Quote(name)) + u"=";
  if (type == REG_SZ && IsPlainString(data)) {
    std::u16string_view s(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2 - 1);
    *text += line + Quote(s) + u"\r\n";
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

LONG ExportOpenKey(HKEY key, const std::u16string& fullName, std::u16string* text) {
  *text += u"[" + fullName + u"]\r\n";
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD cch = 256, type = 0, cb = 0;
    LONG status = RegEnumValueW(key, i, name, &cch, nullptr, &type, nullptr, &cb);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    std::string data(cb, '\0');
    cch = 256;
    status = RegEnumValueW(key, i, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &cb);
    if (status != ERROR_SUCCESS) return status;
    data.resize(cb);
    AppendValue(std::u16string(name, cch), type, data, text);
  }
  *text += u"\r\n";
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD cch = 256;
    LONG status = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    HKEY child = nullptr;
    status = RegOpenKeyExW(key, name, 0, KEY_READ, &child);
    if (status == ERROR_SUCCESS) status = ExportOpenKey(child, fullName + u"\\" + name, text);
    RegCloseKey(child);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// ---- import ----

struct Importer {
  std::vector<std::u16string> lines;
  size_t at = 0;
  HKEY key = nullptr;  // the current [key]; null after [-key] or before the first header
  std::string error;

  ~Importer() {
    if (key) RegCloseKey(key);
  }

  LONG Fail(const std::string& why, LONG status = ERROR_INVALID_DATA) {
    error = "line " + std::to_string(at) + ": " + why;
    return status;
  }

  LONG Header(std::u16string_view line) {
    if (key) RegCloseKey(key);
    key = nullptr;
    if (line.size() < 2 || line.back() != u']') return Fail("unterminated key header");
    bool remove = line[1] == u'-';
    std::u16string name(line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2)));
    HKEY root;
    std::u16string sub, longName;
    if (!ParseKeyName(name, &root, &sub, &longName)) return Fail("unknown root key");
    if (remove) {
      LONG status = RegDeleteTreeW(root, sub.c_str());
      return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    LONG status = RegCreateKeyExW(root, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return status == ERROR_SUCCESS ? status : Fail("cannot create key " + WideToUtf8(name), status);
  }

  // A quoted string at line[*i] (on the opening quote); *i ends past the closing quote.
  bool ParseQuoted(std::u16string_view line, size_t* i, std::u16string* out) {
    for (++*i; *i < line.size(); ++*i) {
      char16_t c = line[*i];
      if (c == u'"') {
        ++*i;
        return true;
      }
      if (c == u'\\' && *i + 1 < line.size()) c = line[++*i];
      *out += c;
    }
    return false;
  }

  // Hex bytes "xx,xx,...", continued over lines that end with "\".
  bool ParseHex(std::u16string_view rest, std::string* out) {
    std::u16string all(rest);
    while (!all.empty() && all.back() == u'\\' && at < lines.size()) {
      all.pop_back();
      std::u16string_view next = lines[at++];
      next.remove_prefix(std::min(next.find_first_not_of(u" \t"), next.size()));
      all += next;
    }
    int nibbles = 0, byte = 0;
    for (char16_t c : all) {
      int v = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (v >= 0) {
        byte = byte * 16 + v;
        if (++nibbles > 2) return false;
      } else if (c == u',') {
        if (nibbles == 0) return false;
        out->push_back(static_cast<char>(byte));
        nibbles = byte = 0;
      } else if (c != u' ' && c != u'\t') {
        return false;
      }
    }
    if (nibbles) out->push_back(static_cast<char>(byte));
    return true;
  }

  LONG ParseData(std::u16string_view rest, DWORD* type, std::string* data) {
    if (!rest.empty() && rest[0] == u'"') {
      size_t i = 0;
      std::u16string text;
      if (!ParseQuoted(rest, &i, &text)) return Fail("unterminated string");
      text += u'\0';
      *type = REG_SZ;
      data->assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
      return ERROR_SUCCESS;
    }
    if (rest.substr(0, 6) == u"dword:") {
      std::string digits = WideToUtf8(rest.substr(6));
      char* end = nullptr;
      unsigned long v = std::strtoul(digits.c_str(), &end, 16);
      if (digits.empty() || digits.size() > 8 || *end) return Fail("bad dword");
      DWORD d = static_cast<DWORD>(v);
      *type = REG_DWORD;
      data->assign(reinterpret_cast<const char*>(&d), 4);
      return ERROR_SUCCESS;
    }
    *type = REG_BINARY;
    if (rest.substr(0, 4) == u"hex(") {
      size_t close = rest.find(u"):");
      if (close == std::u16string_view::npos) return Fail("bad hex type");
      std::string digits = WideToUtf8(rest.substr(4, close - 4));
      char* end = nullptr;
      *type = static_cast<DWORD>(std::strtoul(digits.c_str(), &end, 16));
      if (digits.empty() || *end) return Fail("bad hex type");
      rest.remove_prefix(close + 2);
    } else if (rest.substr(0, 4) == u"hex:") {
      rest.remove_prefix(4);
    } else {
      return Fail("unknown value format");
    }
    return ParseHex(rest, data) ? static_cast<LONG>(ERROR_SUCCESS) : Fail("bad hex data");
  }

  LONG Value(std::u16string_view line) {
    if (!key) return Fail("value outside a key");
    std::u16string name;
    size_t i = 0;
    if (line[0] == u'@') {
      i = 1;
    } else if (!ParseQuoted(line, &i, &name)) {
      return Fail("unterminated value name");
    }
    while (i < line.size() && line[i] == u' ') ++i;
    if (i >= line.size() || line[i] != u'=') return Fail("missing '='");
    std::u16string_view rest = line.substr(i + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of(u' '), rest.size()));
    if (rest == u"-") {
      LONG status = RegDeleteValueW(key, name.c_str());
      return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    DWORD type = REG_NONE;
    std::string data;
    if (LONG status = ParseData(rest, &type, &data); status != ERROR_SUCCESS) return status;
    LONG status = RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size()));
    return status == ERROR_SUCCESS ? status : Fail("cannot set value " + WideToUtf8(name), status);
  }

  LONG Run() {
    if (lines.empty() || (lines[0] != u"Windows Registry Editor Version 5.00" && lines[0] != u"REGEDIT4")) {
      return Fail("not a registry export (bad header)");
    }
    at = 1;
    while (at < lines.size()) {
      std::u16string_view line = lines[at++];
      line.remove_prefix(std::min(line.find_first_not_of(u" \t"), line.size()));
      LONG status = ERROR_SUCCESS;
      if (line.empty() || line[0] == u';') continue;
      status = line[0] == u'[' ? Header(line) : Value(line);
      if (status != ERROR_SUCCESS) return status;
    }
    return ERROR_SUCCESS;
  }
};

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

LONG ExportKeyText(HKEY root, const std::u16string& longName, const std::u16string& sub, std::u16string* text) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return status;
  status = ExportOpenKey(key, sub.empty() ? longName : longName + u"\\" + sub, text);
  RegCloseKey(key);
  return status;
}

std::string EncodeRegFile(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::u16string DecodeRegFile(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return text;
  }
  std::string_view utf8 = bytes;
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  return Utf8ToWide(utf8);
}

LONG ImportRegText(const std::u16string& text, std::string* error) {
  Importer importer;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == u'\r' || line.back() == u' ' || line.back() == u'\t')) line.pop_back();
    importer.lines.push_back(std::move(line));
    start = end + 1;
  }
  LONG status = importer.Run();
  *error = importer.error;
  return status;
}
