// KsUserPropertyText: the words of a document's own properties for the full-text index. Its own properties are
// those of the property sets its class carries beyond the document model's schema (the sets an administrator adds
// to a document type); the schema's sets hold bookkeeping (status, dates, IDs, paths) whose words would only make
// every document match.
//
// Taken: the values of text (1), long-text (11, stored as UTF-16 bytes) and whole-number (2, 3, 4) properties, one
// value a line, in the order of the sets and of their definitions. Left out: values not set or empty, and the other
// types (fractions, booleans, dates, currency, binary), whose text form depends on the reader's locale and is not
// what a user types as a word.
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
  // Appends the text of object's own properties to *text (a line break before each value when *text is not
  // empty). Failures of the object layer taken over on error.
  static HRESULT Append(CKSError& error, IKSObject* object, std::u16string* text);
  // Whether the document model's schema makes or attaches the property set of that name.
  static bool IsSchemaSet(std::u16string_view name);
  // The text of a read value of a property of that type code, empty when it is not taken.
  static std::u16string ValueText(LONG type, const VARIANT& value);
};

}  // namespace edm
