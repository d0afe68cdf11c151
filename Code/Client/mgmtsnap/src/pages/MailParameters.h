// The mail server parameters text: pairs of a name, "=" and a value, each closed by ";". A value that begins with
// a double quote runs to its closing quote (a doubled quote inside stands for one), so that a ";" or a quote in a
// value (a password, say) survives; such values are written back quoted. An unquoted value runs to the next ";".
#pragma once

#include <QVariant>

#include <string>
#include <string_view>
#include <vector>

class MailParameters {
 public:
  struct Entry {
    std::u16string name;   // as written
    QVariant value;        // a text, or an integer or boolean for the known parameters of those types
  };
  struct Known {
    const char16_t* name;
    QMetaType::Type type;
    unsigned descriptionId;
  };
  // The parameters the vault server understands, in the order the editor shows them.
  static const std::vector<Known>& KnownParameters();
  // The description string id of a parameter name (any case); 0 for a name the server does not know.
  static unsigned DescriptionId(std::u16string_view name);

  // The pairs of the text in their order (texts; a piece without "=" or with an empty name left out).
  static std::vector<Entry> Parse(std::u16string_view text);
  // The pairs followed by the known parameters the text lacks, each known one of its type where its value
  // converts.
  static std::vector<Entry> ParseForEditing(std::u16string_view text);
  // The text of the entries: integers in decimal, booleans as "True" or "False"; empty values left out.
  static std::u16string Format(const std::vector<Entry>& entries);
  // A value as the text writes it (quoted where needed).
  static std::u16string FormatValue(const QVariant& value);
  // Where the value of the first pair named name (any case) stands in text, as written (quotes and all, blanks
  // around it left out); false when there is no such pair.
  static bool FindRawValue(std::u16string_view text, std::u16string_view name, size_t* start, size_t* length);
  // The value of a raw value as FindRawValue gives it.
  static std::u16string ValueOfRaw(std::u16string_view raw);
  // The text's value of name (any case); empty when absent.
  static std::u16string ValueOf(std::u16string_view text, std::u16string_view name);
};
