#include "IniFile.h"

#include <Base/Utf.h>
#include <Base/WideString.h>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string_view Unquote(std::u16string_view text) {
  if (text.size() >= 2 && text.front() == text.back() && (text.front() == u'"' || text.front() == u'\'')) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// "[name]" lines: *name is the text between the brackets, trimmed.
bool IsHeader(std::u16string_view line, std::u16string_view* name) {
  line = Trim(line);
  if (line.empty() || line.front() != u'[') return false;
  size_t close = line.find(u']');
  *name = Trim(line.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
  return true;
}

// Key lines: anything in a section that is neither blank, a comment nor a header.
bool IsKeyLine(std::u16string_view line, std::u16string_view* key, std::u16string_view* value) {
  line = Trim(line);
  std::u16string_view name;
  if (line.empty() || line.front() == u';' || IsHeader(line, &name)) return false;
  size_t equals = line.find(u'=');
  *key = Trim(line.substr(0, equals));
  *value = equals == std::u16string_view::npos ? std::u16string_view() : Unquote(Trim(line.substr(equals + 1)));
  return true;
}

std::u16string DecodeUtf16(const std::string& bytes, size_t start) {
  std::u16string text;
  text.reserve((bytes.size() - start) / 2);
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

}  // namespace

void IniFile::Parse(const std::string& bytes) {
  std::u16string text;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    encoding_ = Encoding::Utf16;
    text = DecodeUtf16(bytes, 2);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    encoding_ = Encoding::Utf8WithMark;
    text = Utf8ToWide(std::string_view(bytes).substr(3));
  } else {
    encoding_ = Encoding::Utf8;
    text = Utf8ToWide(bytes);
  }
  size_t firstNewline = text.find(u'\n');
  crlf_ = firstNewline == std::u16string::npos || (firstNewline > 0 && text[firstNewline - 1] == u'\r');
  lines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    size_t stop = end > start && text[end - 1] == u'\r' ? end - 1 : end;
    lines_.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
}

std::string IniFile::Serialize() const {
  std::u16string text;
  for (const auto& line : lines_) text += line + (crlf_ ? u"\r\n" : u"\n");
  if (encoding_ != Encoding::Utf16) {
    return (encoding_ == Encoding::Utf8WithMark ? "\xEF\xBB\xBF" : "") + WideToUtf8(text);
  }
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

size_t IniFile::FindSection(std::u16string_view section) const {
  std::u16string_view name;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (IsHeader(lines_[i], &name) && CvIEquals(name, Trim(section))) return i;
  }
  return kNone;
}

size_t IniFile::SectionEnd(size_t header) const {
  std::u16string_view name;
  size_t i = header + 1;
  while (i < lines_.size() && !IsHeader(lines_[i], &name)) ++i;
  return i;
}

size_t IniFile::FindKey(size_t header, std::u16string_view key) const {
  std::u16string_view name, value;
  for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    if (IsKeyLine(lines_[i], &name, &value) && CvIEquals(name, Trim(key))) return i;
  }
  return kNone;
}

std::vector<std::u16string> IniFile::SectionNames() const {
  std::vector<std::u16string> names;
  std::u16string_view name;
  for (const auto& line : lines_) {
    if (!IsHeader(line, &name)) continue;
    bool seen = false;
    for (const auto& known : names) seen = seen || CvIEquals(known, name);
    if (!seen) names.emplace_back(name);
  }
  return names;
}

bool IniFile::Keys(std::u16string_view section, std::vector<std::u16string>* keys) const {
  size_t header = FindSection(section);
  if (header == kNone) return false;
  std::u16string_view name, value;
  for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    if (!IsKeyLine(lines_[i], &name, &value)) continue;
    bool seen = false;
    for (const auto& known : *keys) seen = seen || CvIEquals(known, name);
    if (!seen) keys->emplace_back(name);
  }
  return true;
}

bool IniFile::Value(std::u16string_view section, std::u16string_view key, std::u16string* value) const {
  size_t header = FindSection(section);
  size_t line = header == kNone ? kNone : FindKey(header, key);
  if (line == kNone) return false;
  std::u16string_view name, text;
  IsKeyLine(lines_[line], &name, &text);
  *value = text;
  return true;
}

bool IniFile::SectionLines(std::u16string_view section, std::vector<std::u16string>* lines) const {
  size_t header = FindSection(section);
  if (header == kNone) return false;
  std::u16string_view name, value;
  for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    if (IsKeyLine(lines_[i], &name, &value)) lines->emplace_back(Trim(lines_[i]));
  }
  return true;
}

void IniFile::SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  std::u16string line = std::u16string(key) + u"=" + std::u16string(value);
  size_t header = FindSection(section);
  if (header == kNone) {
    lines_.push_back(u"[" + std::u16string(section) + u"]");
    lines_.push_back(line);
    return;
  }
  size_t existing = FindKey(header, key);
  if (existing != kNone) {
    lines_[existing] = line;
    return;
  }
  // After the section's last non-blank line, so blank lines before the next section stay there.
  size_t insert = SectionEnd(header);
  while (insert > header + 1 && Trim(lines_[insert - 1]).empty()) --insert;
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(insert), line);
}

void IniFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
  size_t header = FindSection(section);
  size_t line = header == kNone ? kNone : FindKey(header, key);
  if (line != kNone) lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(line));
}

void IniFile::DeleteSection(std::u16string_view section) {
  size_t header = FindSection(section);
  if (header == kNone) return;
  lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(header),
               lines_.begin() + static_cast<ptrdiff_t>(SectionEnd(header)));
}
