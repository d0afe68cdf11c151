#include "QueryCriterion.h"

#include "QueryOperator.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <string_view>

namespace {

enum : ULONG {
  kEqual = 1, kLess = 2, kLessEqual = 3, kGreaterEqual = 4, kGreater = 5, kDiffersWithValue = 6,
  kContains = 7, kNotContains = 8, kNoValue = 9, kDiffers = 10, kLike = 11, kNotBeginsWith = 12,
  kBeginsWith = 13, kEndsWith = 14, kWildcard = 15,
};

bool ValueIsEmpty(const StoreValue& v) { return v.IsNone() || (v.vt == VT_BSTR && v.s.empty()); }

bool OperandIsEmpty(const VARIANT& x) {
  return x.vt == VT_EMPTY || x.vt == VT_NULL || (x.vt == VT_BSTR && SysStringLen(x.bstrVal) == 0);
}

bool IsTextCode(ULONG code) { return code >= kContains && code != kNoValue && code != kDiffers; }

void ToUpper(std::u16string_view text, std::u16string* out) {
  out->assign(text);
  for (char16_t& c : *out) c = towupper(c);
}

int CompareText(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = towupper(a[i]), y = towupper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Whether text starts (atEnd: ends) with upper, which is in upper case already.
bool HasAffix(std::u16string_view text, std::u16string_view upper, bool atEnd) {
  if (text.size() < upper.size()) return false;
  const size_t from = atEnd ? text.size() - upper.size() : 0;
  for (size_t i = 0; i < upper.size(); ++i) {
    if (towupper(text[from + i]) != upper[i]) return false;
  }
  return true;
}

bool IsFloat(uint16_t vt) { return vt == VT_R4 || vt == VT_R8 || vt == VT_DATE; }

int CompareSameType(const StoreValue& a, const StoreValue& b) {
  if (a.vt == VT_BSTR) return CompareText(a.s, b.s);
  if (IsFloat(a.vt)) return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
  if (a.vt == (VT_ARRAY | VT_UI1)) {
    if (a.bytes == b.bytes) return 0;
    return std::lexicographical_compare(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end()) ? -1 : 1;
  }
  return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
}

// The operand in the value's type, or nothing when it cannot be converted.
std::optional<StoreValue> ConvertOperand(const VARIANT& operand, uint16_t vt) {
  VARIANT converted;
  VariantInit(&converted);
  std::optional<StoreValue> out;
  StoreValue value;
  if (operand.vt == vt) {
    if (StoreValueFromVariant(operand, &value) >= 0) out = std::move(value);
  } else if (VariantChangeType(&converted, &operand, 0, vt) >= 0 &&
             StoreValueFromVariant(converted, &value) >= 0 && value.vt == vt) {
    out = std::move(value);
  }
  VariantClear(&converted);
  return out;
}

std::optional<std::u16string> OperandText(const VARIANT& operand) {
  if (operand.vt == VT_BSTR) return std::u16string(operand.bstrVal ? operand.bstrVal : u"", SysStringLen(operand.bstrVal));
  VARIANT text;
  VariantInit(&text);
  std::optional<std::u16string> out;
  if (VariantChangeType(&text, const_cast<VARIANT*>(&operand), 0, VT_BSTR) >= 0) {
    out = std::u16string(text.bstrVal ? text.bstrVal : u"", SysStringLen(text.bstrVal));
  }
  VariantClear(&text);
  return out;
}

// A value other than a text as text for the text operators (ID arrays and failed conversions give nothing).
std::optional<std::u16string> AsText(const StoreValue& value) {
  VARIANT v;
  VariantInit(&v);
  std::optional<std::u16string> out;
  if (StoreValueToVariant(value, &v) >= 0) out = OperandText(v);
  VariantClear(&v);
  return out;
}

bool OrderMeets(ULONG code, int c) {
  switch (code) {
    case kEqual: return c == 0;
    case kLess: return c < 0;
    case kLessEqual: return c <= 0;
    case kGreaterEqual: return c >= 0;
    default: return c > 0;
  }
}

}  // namespace

QueryCriterion::QueryCriterion(ULONG code, const VARIANT& operand)
    : code_(code), operand_(operand), operandEmpty_(OperandIsEmpty(operand)) {
  if (!IsTextCode(code)) return;
  std::optional<std::u16string> text = OperandText(operand);
  if (!text) return;
  operandText_.emplace();
  ToUpper(*text, &*operandText_);
}

const std::optional<StoreValue>& QueryCriterion::OperandAs(uint16_t vt) const {
  for (const auto& [type, value] : converted_) {
    if (type == vt) return value;
  }
  converted_.emplace_back(vt, ConvertOperand(operand_, vt));
  return converted_.back().second;
}

bool QueryCriterion::TextMeets(const StoreValue& value) const {
  std::optional<std::u16string> converted;
  if (value.vt != VT_BSTR) converted = AsText(value);
  if ((value.vt != VT_BSTR && !converted) || !operandText_) return code_ == kNotContains || code_ == kNotBeginsWith;
  const std::u16string_view text = value.vt == VT_BSTR ? std::u16string_view(value.s) : std::u16string_view(*converted);
  const std::u16string& pattern = *operandText_;
  switch (code_) {
    case kBeginsWith: return HasAffix(text, pattern, false);
    case kNotBeginsWith: return !HasAffix(text, pattern, false);
    case kEndsWith: return HasAffix(text, pattern, true);
    default: break;
  }
  ToUpper(text, &scratch_);
  switch (code_) {
    case kContains: return scratch_.find(pattern) != std::u16string::npos;
    case kNotContains: return scratch_.find(pattern) == std::u16string::npos;
    default: return QueryOperator::WildcardMatch(scratch_, pattern);
  }
}

bool QueryCriterion::Meets(const StoreValue& value) const {
  const bool noValue = ValueIsEmpty(value);
  switch (code_) {
    case kNoValue: return noValue;
    case kDiffersWithValue:
      if (noValue) return false;
      if (operand_.vt == VT_EMPTY) return true;
      break;
    case kDiffers:
      if (operandEmpty_) return !noValue;
      if (noValue) return true;
      break;
    case kEqual:
      if (operandEmpty_) return noValue;
      if (noValue) return false;
      break;
    case kNotContains:
    case kNotBeginsWith:
      return noValue || TextMeets(value);
    default:
      if (noValue || !QueryOperator::IsValid(code_)) return false;
      if (code_ >= kContains) return TextMeets(value);
      if (operandEmpty_) return false;
      break;
  }
  const std::optional<StoreValue>& x = OperandAs(value.vt);
  const std::optional<int> c = x ? std::optional<int>(CompareSameType(value, *x)) : std::nullopt;
  if (code_ == kDiffersWithValue || code_ == kDiffers) return !c || *c != 0;
  return c && OrderMeets(code_, *c);
}

bool QueryCriterion::Holds(const std::vector<StoreValue>& values) const {
  if (values.empty()) return Meets(StoreValue{});
  return std::any_of(values.begin(), values.end(), [&](const StoreValue& value) { return Meets(value); });
}
