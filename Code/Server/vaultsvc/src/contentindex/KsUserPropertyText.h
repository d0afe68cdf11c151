// KsUserPropertyText: the words of a document's own properties for the full-text index. Its own properties are
// those of the property sets its class carries beyond the document model's schema (the sets an administrator adds
// to a document type); the schema's sets hold bookkeeping (status, dates, IDs, paths) whose words would only make
// every document match.
//
// Taken: the values of text (1), long-text (11, stored as UTF-16 bytes), whole-number (2, 3, 4), fraction (5, 6),
// boolean (7), date (8) and currency (9) properties, one value a line, in the order of the sets and of their
// definitions. Left out: values not set or empty, and binary values (10-12), which hold no words.
//
// Fractions, booleans, dates and currency are written by the automation conversion to text under one fixed locale,
// US English (kIndexLocale), never the machine's or the reader's: the same value must give the same words wherever
// the index service runs and whoever committed it, or a search would find a value on one machine and miss it on
// another. So a date reads "12/14/2026" (and "12/14/2026 3:45:00 PM" with a time of day), a fraction "-3.25",
// currency "1234.5" and a boolean "True" or "False": what a user types for them.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string>
#include <string_view>

class CKSError;
struct IKSObject;

namespace edm {

class KsUserPropertyText {
 public:
  // The locale of the text of values that have no single text form (US English).
  static constexpr LCID kIndexLocale = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 0);

  // Appends the text of object's own properties to *text (a line break before each value when *text is not
  // empty). Failures of the object layer taken over on error.
  static HRESULT Append(CKSError& error, IKSObject* object, std::u16string* text);
  // Whether the document model's schema makes or attaches the property set of that name.
  static bool IsSchemaSet(std::u16string_view name);
  // The text of a read value of a property of that type code, empty when it is not taken.
  static std::u16string ValueText(LONG type, const VARIANT& value);
};

}  // namespace edm
