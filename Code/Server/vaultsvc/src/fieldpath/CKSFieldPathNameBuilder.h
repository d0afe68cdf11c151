// CKSFieldPathNameBuilder: builds a generated document name from the texts of the field-path definition's name
// parts, in their order. Each part's text is its value followed by its separator (when another part follows),
// filled on the left with the fill character to the part's minimum length and then cut to its maximum length, so
// the separator counts towards both lengths and a cut can remove it.
//
// A part's text never exceeds kMaxPartChars characters: the stored minimum and maximum are clamped to 0 ..
// kMaxPartChars, and a longer value with its separator is cut to that many characters. The whole name has no
// limit of its own; whether it is a valid object name is for whoever names the document with it to check.
// Pure logic: no object layer, no thread rules.
#pragma once

#include <Com/AutomationTypes.h>

#include <string>
#include <string_view>

namespace edm {

class CKSFieldPathNameBuilder {
 public:
  static constexpr long kMaxPartChars = 511;

  // How one part is formatted; the values as stored (any number; clamped when applied).
  struct Format {
    long minChars = 0;
    long maxChars = 0;            // 0: no limit
    std::u16string separator;     // appended when another part follows
    std::u16string fillCharacter; // its first character fills; a blank when empty
  };

  // Appends one part's formatted text. followed: another part comes after this one.
  void Append(const Format& format, std::u16string_view value, bool followed);
  const std::u16string& Name() const { return name_; }

  // One part's text alone (what Append adds).
  static std::u16string FormatPart(const Format& format, std::u16string_view value, bool followed);
  // The text of a property value as the object layer hands it out (its values array, or one value): the first
  // element of an array counts; VT_EMPTY and VT_NULL give ""; another value is converted with the default
  // conversion to text (its failure returned). A value that is neither an array nor empty is E_UNEXPECTED.
  static HRESULT ValueText(const VARIANT& value, std::u16string* text);
  // The decimal text of a sequence number.
  static std::u16string NumberText(long number);

 private:
  std::u16string name_;
};

}  // namespace edm
