// The language's operators and conversions over VARIANTs: conversions go through the platform's
// VariantChangeTypeEx (so text, numbers and dates convert as everywhere else on the platform); arithmetic keeps
// the language's result types (Integer grows into Long, Long into Double on overflow; text with a number is a
// number; Null in gives Null out).
#pragma once

#include "Expr.h"

#include <Com/VariantValue.h>

#include <optional>
#include <string>

class ValueOps {
 public:
  explicit ValueOps(LCID lcid) : lcid_(lcid) {}
  LCID Locale() const { return lcid_; }

  VariantValue Binary(Op op, const VARIANT& left, const VARIANT& right) const;
  VariantValue Unary(Op op, const VARIANT& value) const;
  // -1, 0 or 1; nothing when either side is Null.
  std::optional<int> Compare(const VARIANT& left, const VARIANT& right) const;
  // The truth of a condition: Null and Empty are False.
  bool Truth(const VARIANT& value) const;

  // Conversions; a failure raises the language's error (13 type mismatch, 6 overflow, 94 invalid use of Null).
  VariantValue Convert(const VARIANT& value, VARTYPE vt) const;
  double ToDouble(const VARIANT& value) const;
  LONG ToLong(const VARIANT& value) const;
  std::u16string ToText(const VARIANT& value) const;

  static bool IsNull(const VARIANT& v) { return v.vt == VT_NULL; }
  static bool IsText(const VARIANT& v) { return v.vt == VT_BSTR; }
  static bool IsObject(const VARIANT& v) { return v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN; }
  static bool IsNumeric(const VARIANT& v);
  static VariantValue Null();
  static VariantValue Text(std::u16string_view text);
  static VariantValue Integer(int64_t value);  // Integer, Long or Double, the smallest that holds it
  static VariantValue Date(double value);

 private:
  VariantValue Arithmetic(Op op, const VARIANT& left, const VARIANT& right) const;
  VariantValue Logical(Op op, const VARIANT& left, const VARIANT& right) const;
  VariantValue IntegerDivision(Op op, const VARIANT& left, const VARIANT& right) const;
  VariantValue Concat(const VARIANT& left, const VARIANT& right) const;

  LCID lcid_;
};
