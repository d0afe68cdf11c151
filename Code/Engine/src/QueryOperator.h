// QueryOperator: the criterion operator codes of Select.
//
//   1 equal            2 less than         3 less or equal     4 greater or equal   5 greater than
//   6 has a value and differs (a VT_EMPTY operand excludes nothing)
//   7 contains         8 does not contain  9 has no value (operand ignored)
//   10 differs, absence counting as a value (with a no-value operand: has a value)
//   11, 15 wildcard match: "*" any run, "?" one character, "\" takes the next character literally
//   12 does not begin with                 13 begins with       14 ends with
// Anything else (18-23 included) is invalid. "No value" = absent, VT_NULL, VT_EMPTY or empty text. Texts
// compare without case. A comparison converts the operand to the stored value's type; a failed conversion
// does not match. Negative forms (8, 12) hold for an object with no value.
#pragma once

#include "Store.h"

#include <vector>

struct VARIANT;

class QueryOperator {
 public:
  static bool IsValid(ULONG code);
  // Whether one value (none = no value) meets the criterion.
  static bool Meets(ULONG code, const StoreValue& value, const VARIANT& operand);
  // Whether a criterion over a path holds: any reached value meets it; no reached value counts as one value
  // "none".
  static bool Holds(ULONG code, const std::vector<StoreValue>& values, const VARIANT& operand);
  // Case-insensitive wildcard match of the whole text.
  static bool WildcardMatch(std::u16string_view text, std::u16string_view pattern);
};
