// QueryCriterion: one criterion of Select (an operator code and its operand) applied to many values.
//
// It answers exactly as QueryOperator::Meets, but does the work that depends on the operand alone once: the
// operand converted to each stored type met (a comparison converts the operand to the value's type) and the
// operand's text for the text operators. Scanning many rows then costs a comparison per row, not a conversion.
//
// The operand must outlive the criterion. Not thread-safe (the conversions are kept as they are met).
#pragma once

#include "Store.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct VARIANT;

class QueryCriterion {
 public:
  QueryCriterion(ULONG code, const VARIANT& operand);

  ULONG Code() const { return code_; }
  const VARIANT& Operand() const { return operand_; }
  // The operand converted to the stored type vt as a comparison converts it, or nothing when it does not
  // convert.
  const std::optional<StoreValue>& OperandAs(uint16_t vt) const;

  // Whether value (none = no value) meets the criterion.
  bool Meets(const StoreValue& value) const;
  // Whether a criterion over a path holds: any reached value meets it; no reached value counts as one value
  // "none".
  bool Holds(const std::vector<StoreValue>& values) const;

 private:
  // The text operators (contains, begins with, ...) on value.
  bool TextMeets(const StoreValue& value) const;

  ULONG code_;
  const VARIANT& operand_;
  bool operandEmpty_;
  std::optional<std::u16string> operandText_;  // upper case; set for the text operators
  mutable std::vector<std::pair<uint16_t, std::optional<StoreValue>>> converted_;
  mutable std::u16string scratch_;  // a value's text in upper case, reused from row to row
};
