#include "RegImporter.h"

#include "ExactValue.h"
#include "RegFile.h"

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <utility>

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::u16string_view TrimLeft(std::u16string_view s) {
  s.remove_prefix(std::min(s.find_first_not_of(u" \t"), s.size()));
  return s;
}

std::u16string_view Trim(std::u16string_view s) {
  s = TrimLeft(s);
  size_t end = s.find_last_not_of(u" \t");
  return end == std::u16string_view::npos ? std::u16string_view() : s.substr(0, end + 1);
}

}  // namespace

RegImporter::RegImporter(std::vector<std::u16string> lines) : lines_(std::move(lines)) {}

RegImporter::~RegImporter() { CloseKey(); }

void RegImporter::CloseKey() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

LONG RegImporter::Fail(const std::string& why, LONG status) {
  error_ = "line " + std::to_string(at_) + ": " + why;
  return status;
}

LONG RegImporter::Run() {
  at_ = 1;
  if (lines_.empty() || (lines_[0] != u"Windows Registry Editor Version 5.00" && lines_[0] != u"REGEDIT4")) {
    return Fail("not a registry export (bad header)");
  }
  while (at_ < lines_.size()) {
    std::u16string_view line = TrimLeft(lines_[at_++]);
    if (line.empty() || line[0] == u';') continue;
    if (LONG status = Line(line); status != ERROR_SUCCESS) return status;
  }
  CloseKey();
  LONG status = txn_.Commit();
  return status == ERROR_SUCCESS ? status : Fail("cannot commit the changes", status);
}

LONG RegImporter::Line(std::u16string_view line) { return line[0] == u'[' ? Header(line) : Value(line); }

LONG RegImporter::Header(std::u16string_view line) {
  CloseKey();
  if (line.size() < 2 || line.back() != u']') return Fail("unterminated key header");
  bool remove = line[1] == u'-';
  std::u16string name(line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2)));
  HKEY root;
  std::u16string sub, longName;
  if (!ParseKeyName(name, &root, &sub, &longName)) return Fail("unknown root key");
  if (LONG status = Enlist(root, sub); status != ERROR_SUCCESS) return status;
  if (remove) {
    LONG status = RegDeleteTreeW(root, sub.c_str());
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    return status == ERROR_SUCCESS ? status : Fail("cannot delete key " + WideToUtf8(name), status);
  }
  LONG status = RegCreateKeyExW(root, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  return status == ERROR_SUCCESS ? status : Fail("cannot create key " + WideToUtf8(name), status);
}

// Brings the hive(s) of root\sub into the transaction before anything changes there. Below HKEY_USERS each
// user's hive is its own: it is reached through its SID key.
LONG RegImporter::Enlist(HKEY root, const std::u16string& sub) {
  LONG status = ERROR_SUCCESS;
  if (root != HKEY_USERS) {
    status = txn_.Enlist(root);
  } else if (!sub.empty()) {
    HKEY user = nullptr;
    std::u16string sid = sub.substr(0, sub.find(u'\\'));
    status = RegOpenKeyExW(HKEY_USERS, sid.c_str(), 0, KEY_READ, &user);
    if (status == ERROR_SUCCESS) status = txn_.Enlist(user);
    if (user) RegCloseKey(user);
  }
  return status == ERROR_SUCCESS ? status : Fail("cannot reach the hive of this key", status);
}

LONG RegImporter::Value(std::u16string_view line) {
  if (!key_) return Fail("value outside a key");
  std::u16string name;
  size_t i = 0;
  if (line[0] == u'@') {
    i = 1;
  } else if (line[0] != u'"' || !ParseRegQuoted(line, &i, &name)) {
    return Fail("unterminated value name");
  }
  std::u16string_view rest = TrimLeft(line.substr(i));
  if (rest.empty() || rest[0] != u'=') return Fail("missing '='");
  rest = TrimLeft(rest.substr(1));
  if (rest == u"-") {
    LONG status = RegDeleteValueW(key_, name.c_str());
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    return status == ERROR_SUCCESS ? status : Fail("cannot delete value " + WideToUtf8(name), status);
  }
  DWORD type = REG_NONE;
  std::string data;
  if (LONG status = ParseData(rest, &type, &data); status != ERROR_SUCCESS) return status;
  LONG status = SetExactValue(key_, name.c_str(), type, std::move(data));
  return status == ERROR_SUCCESS ? status : Fail("cannot set value " + WideToUtf8(name), status);
}

LONG RegImporter::ParseData(std::u16string_view rest, DWORD* type, std::string* data) {
  if (!rest.empty() && rest[0] == u'"') {
    *type = REG_SZ;
    return ParseString(rest, data);
  }
  if (rest.substr(0, 6) == u"dword:") {
    *type = REG_DWORD;
    return ParseDword(rest.substr(6), data);
  }
  return ParseHexValue(rest, type, data);
}

LONG RegImporter::ParseString(std::u16string_view rest, std::string* data) {
  size_t i = 0;
  std::u16string text;
  if (!ParseRegQuoted(rest, &i, &text)) return Fail("unterminated string");
  if (!Trim(rest.substr(i)).empty()) return Fail("text after the closing quote");
  text += u'\0';
  data->assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  return ERROR_SUCCESS;
}

LONG RegImporter::ParseDword(std::u16string_view digits, std::string* data) {
  DWORD value = 0;
  if (digits.size() != 8) return Fail("dword data is not eight hex digits");
  for (char16_t c : digits) {
    int v = HexDigit(c);
    if (v < 0) return Fail("dword data is not eight hex digits");
    value = value << 4 | static_cast<DWORD>(v);
  }
  data->assign(reinterpret_cast<const char*>(&value), 4);  // little-endian host
  return ERROR_SUCCESS;
}

LONG RegImporter::ParseHexValue(std::u16string_view rest, DWORD* type, std::string* data) {
  *type = REG_BINARY;
  if (rest.substr(0, 4) == u"hex(") {
    size_t close = rest.find(u"):");
    if (close == std::u16string_view::npos || close == 4 || close > 12) return Fail("bad hex type");
    DWORD t = 0;
    for (char16_t c : rest.substr(4, close - 4)) {
      int v = HexDigit(c);
      if (v < 0) return Fail("bad hex type");
      t = t << 4 | static_cast<DWORD>(v);
    }
    *type = t;
    rest.remove_prefix(close + 2);
  } else if (rest.substr(0, 4) == u"hex:") {
    rest.remove_prefix(4);
  } else {
    return Fail("unknown value format");
  }
  std::u16string all;
  if (LONG status = JoinContinuations(rest, &all); status != ERROR_SUCCESS) return status;
  return ParseHexBytes(all, data);
}

// Hex data goes on over the following lines while a line ends with "\"; the continuation must be there.
LONG RegImporter::JoinContinuations(std::u16string_view first, std::u16string* all) {
  *all = first;
  while (!all->empty() && all->back() == u'\\') {
    all->pop_back();
    if (at_ >= lines_.size()) return Fail("hex data continues past the end of the file");
    std::u16string_view next = Trim(lines_[at_++]);
    if (next.empty()) return Fail("hex data continues onto an empty line");
    *all += next;
  }
  return ERROR_SUCCESS;
}

LONG RegImporter::ParseHexBytes(std::u16string_view all, std::string* out) {
  all = Trim(all);
  if (all.empty()) return ERROR_SUCCESS;
  out->reserve(all.size() / 3 + 1);
  while (true) {
    size_t comma = all.find(u',');
    std::u16string_view byte = Trim(all.substr(0, comma));
    int high = byte.size() == 2 ? HexDigit(byte[0]) : -1, low = byte.size() == 2 ? HexDigit(byte[1]) : -1;
    if (high < 0 || low < 0) {
      return Fail(comma != std::u16string_view::npos || !byte.empty() ? "bad hex data"
                                                                        : "hex data ends with ','");
    }
    out->push_back(static_cast<char>(high << 4 | low));
    if (comma == std::u16string_view::npos) return ERROR_SUCCESS;
    all.remove_prefix(comma + 1);
  }
}
