#include "QueryOperator.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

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

std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = towupper(c);
  return out;
}

int CompareText(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = towupper(a[i]), y = towupper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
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

std::optional<int> Compare(const StoreValue& value, const VARIANT& operand) {
  std::optional<StoreValue> x = ConvertOperand(operand, value.vt);
  if (!x) return std::nullopt;
  return CompareSameType(value, *x);
}

// A value as text for the text operators (ID arrays and failed conversions give nothing).
std::optional<std::u16string> AsText(const StoreValue& value) {
  if (value.vt == VT_BSTR) return value.s;
  VARIANT v, text;
  VariantInit(&v);
  VariantInit(&text);
  std::optional<std::u16string> out;
  if (StoreValueToVariant(value, &v) >= 0 && VariantChangeType(&text, &v, 0, VT_BSTR) >= 0) {
    out = std::u16string(text.bstrVal ? text.bstrVal : u"", SysStringLen(text.bstrVal));
  }
  VariantClear(&v);
  VariantClear(&text);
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

bool TextMeets(ULONG code, const StoreValue& value, const VARIANT& operand) {
  std::optional<std::u16string> text = AsText(value);
  std::optional<std::u16string> x = OperandText(operand);
  if (!text || !x) return code == kNotContains || code == kNotBeginsWith;
  std::u16string t = Upper(*text), p = Upper(*x);
  switch (code) {
    case kContains: return t.find(p) != std::u16string::npos;
    case kNotContains: return t.find(p) == std::u16string::npos;
    case kBeginsWith: return t.compare(0, p.size(), p) == 0 && t.size() >= p.size();
    case kNotBeginsWith: return !(t.size() >= p.size() && t.compare(0, p.size(), p) == 0);
    case kEndsWith: return t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0;
    default: return QueryOperator::WildcardMatch(t, p);
  }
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

bool QueryOperator::IsValid(ULONG code) { return code >= kEqual && code <= kWildcard; }

bool QueryOperator::Meets(ULONG code, const StoreValue& value, const VARIANT& operand) {
  bool noValue = ValueIsEmpty(value);
  switch (code) {
    case kNoValue: return noValue;
    case kDiffersWithValue:
      if (noValue) return false;
      if (operand.vt == VT_EMPTY) return true;
      break;
    case kDiffers:
      if (OperandIsEmpty(operand)) return !noValue;
      if (noValue) return true;
      break;
    case kEqual:
      if (OperandIsEmpty(operand)) return noValue;
      if (noValue) return false;
      break;
    case kNotContains:
    case kNotBeginsWith:
      return noValue || TextMeets(code, value, operand);
    default:
      if (noValue || !IsValid(code)) return false;
      if (code >= kContains) return TextMeets(code, value, operand);
      if (OperandIsEmpty(operand)) return false;
      break;
  }
  std::optional<int> c = Compare(value, operand);
  if (code == kDiffersWithValue || code == kDiffers) return !c || *c != 0;
  return c && OrderMeets(code, *c);
}

bool QueryOperator::Holds(ULONG code, const std::vector<StoreValue>& values, const VARIANT& operand) {
  if (values.empty()) return Meets(code, StoreValue{}, operand);
  for (const StoreValue& value : values) {
    if (Meets(code, value, operand)) return true;
  }
  return false;
}

bool QueryOperator::WildcardMatch(std::u16string_view text, std::u16string_view pattern) {
  size_t t = 0, p = 0;
  size_t starP = std::u16string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      bool escaped = pattern[p] == u'\\' && p + 1 < pattern.size();
      char16_t want = escaped ? pattern[p + 1] : pattern[p];
      if ((!escaped && want == u'?') || towupper(want) == towupper(text[t])) {
        p += escaped ? 2 : 1;
        ++t;
        continue;
      }
    }
    if (starP == std::u16string_view::npos) return false;
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}
