// The text of one INI file as lines, with the lookups and edits of the profile calls. Not thread-safe: each
// call works on its own copy, and writers serialise through ProfileApi's lock file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class IniFile {
 public:
  // Parses file bytes: UTF-16LE with mark, UTF-8 with or without mark. Empty bytes make an empty file
  // (UTF-8 without mark, CR LF).
  void Parse(const std::string& bytes);
  // The whole file in its encoding and line ends.
  std::string Serialize() const;

  std::vector<std::u16string> SectionNames() const;
  // false when the section is missing.
  bool Keys(std::u16string_view section, std::vector<std::u16string>* keys) const;
  bool Value(std::u16string_view section, std::u16string_view key, std::u16string* value) const;
  // The section's "key=value" lines, blanks around them removed, comments left out.
  bool SectionLines(std::u16string_view section, std::vector<std::u16string>* lines) const;

  void SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  void DeleteKey(std::u16string_view section, std::u16string_view key);
  void DeleteSection(std::u16string_view section);

 private:
  enum class Encoding { Utf8, Utf8WithMark, Utf16 };
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t FindSection(std::u16string_view section) const;  // header line index, or kNone
  size_t SectionEnd(size_t header) const;                  // next header's index, or the line count
  size_t FindKey(size_t header, std::u16string_view key) const;

  std::vector<std::u16string> lines_;
  Encoding encoding_ = Encoding::Utf8;
  bool crlf_ = true;
};
