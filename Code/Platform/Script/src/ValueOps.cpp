#include "ValueOps.h"

#include "RuntimeError.h"

#include <Com/BStr.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// The integer ranks arithmetic keeps: Byte, Integer, Long; anything else is Double (or Date).
enum Rank { kByte = 0, kInteger = 1, kLong = 2, kDouble = 3, kDate = 4 };

bool IsIntegerType(VARTYPE vt) {
  return vt == VT_EMPTY || vt == VT_BOOL || vt == VT_UI1 || vt == VT_I2 || vt == VT_I4 || vt == VT_I1 ||
         vt == VT_UI2;
}

int RankOf(VARTYPE vt) {
  switch (vt) {
    case VT_UI1:
      return kByte;
    case VT_EMPTY:
    case VT_BOOL:
    case VT_I2:
    case VT_I1:
      return kInteger;
    case VT_I4:
    case VT_UI2:
      return kLong;
    case VT_DATE:
      return kDate;
    default:
      return kDouble;
  }
}

int64_t IntegerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_BOOL:
      return v.boolVal ? -1 : 0;
    case VT_UI1:
      return v.bVal;
    case VT_I2:
      return v.iVal;
    case VT_I4:
      return v.lVal;
    case VT_I1:
      return v.cVal;
    case VT_UI2:
      return v.uiVal;
    default:
      return 0;
  }
}

// The value in the smallest type of at least `rank` that holds it.
VariantValue IntegerOfRank(int64_t value, int rank) {
  VariantValue out;
  if (rank == kByte && value >= 0 && value <= 255) {
    out.Ptr()->vt = VT_UI1;
    out.Ptr()->bVal = static_cast<BYTE>(value);
    return out;
  }
  if (rank <= kInteger && value >= -32768 && value <= 32767) {
    out.Ptr()->vt = VT_I2;
    out.Ptr()->iVal = static_cast<SHORT>(value);
    return out;
  }
  if (value >= std::numeric_limits<LONG>::min() && value <= std::numeric_limits<LONG>::max()) {
    return VariantValue(static_cast<LONG>(value));
  }
  return VariantValue(static_cast<double>(value));
}

RuntimeError FromHresult(HRESULT hr) {
  if (hr == DISP_E_OVERFLOW) return RuntimeError::Of(6, u"Overflow");
  return RuntimeError::Of(13, u"Type mismatch");
}

std::u16string_view TextOf(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view(); }

// Round half to even, as the language rounds to integers.
double BankersRound(double d) { return std::nearbyint(d); }

}  // namespace

bool ValueOps::IsNumeric(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: case VT_BOOL: case VT_UI1: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_DECIMAL: case VT_I1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

VariantValue ValueOps::Null() {
  VariantValue v;
  v.Ptr()->vt = VT_NULL;
  return v;
}

VariantValue ValueOps::Text(std::u16string_view text) {
  VariantValue v;
  v.Ptr()->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!v.Ptr()->bstrVal) throw RuntimeError::Limit(7, u"Out of memory");
  v.Ptr()->vt = VT_BSTR;
  return v;
}

VariantValue ValueOps::Integer(int64_t value) { return IntegerOfRank(value, kInteger); }

VariantValue ValueOps::Date(double value) {
  VariantValue v;
  v.Ptr()->vt = VT_DATE;
  v.Ptr()->date = value;
  return v;
}

namespace {

// Text of an optional minus and up to nine digits reads the same in every locale: the common case of numbering
// scripts (a revision's number cut out of its name) is converted without the locale's parsing rules.
bool PlainInteger(std::u16string_view text, int64_t* value) {
  size_t at = !text.empty() && text[0] == u'-' ? 1 : 0;
  if (text.size() == at || text.size() - at > 9) return false;
  int64_t n = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    n = n * 10 + (text[i] - u'0');
  }
  *value = at ? -n : n;
  return true;
}

}  // namespace

VariantValue ValueOps::Convert(const VARIANT& value, VARTYPE vt) const {
  if (value.vt == VT_NULL && vt != VT_NULL) throw RuntimeError::Of(94, u"Invalid use of Null");
  int64_t plain = 0;
  if (value.vt == VT_BSTR && (vt == VT_I4 || vt == VT_R8) && PlainInteger(TextOf(value.bstrVal), &plain)) {
    return vt == VT_I4 ? VariantValue(static_cast<LONG>(plain)) : VariantValue(static_cast<double>(plain));
  }
  VariantValue out;
  HRESULT hr = VariantChangeTypeEx(out.Ptr(), &value, lcid_, vt == VT_BSTR ? VARIANT_ALPHABOOL : 0, vt);
  if (FAILED(hr)) throw FromHresult(hr);
  return out;
}

double ValueOps::ToDouble(const VARIANT& value) const {
  if (value.vt == VT_R8) return value.dblVal;
  if (IsIntegerType(value.vt)) return static_cast<double>(IntegerOf(value));
  return Convert(value, VT_R8).Get().dblVal;
}

LONG ValueOps::ToLong(const VARIANT& value) const {
  if (value.vt == VT_I4) return value.lVal;
  if (IsIntegerType(value.vt)) return static_cast<LONG>(IntegerOf(value));
  double d = BankersRound(ToDouble(value));
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) throw RuntimeError::Of(6, u"Overflow");
  return static_cast<LONG>(d);
}

std::u16string ValueOps::ToText(const VARIANT& value) const {
  if (value.vt == VT_BSTR) return std::u16string(TextOf(value.bstrVal));
  // Whole numbers read the same in every locale; they are the common case of numbering scripts.
  if (value.vt == VT_I2 || value.vt == VT_I4 || value.vt == VT_UI1) {
    int64_t n = IntegerOf(value);
    char16_t digits[24];
    size_t at = std::size(digits);
    uint64_t magnitude = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
    do {
      digits[--at] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (n < 0) digits[--at] = u'-';
    return std::u16string(digits + at, digits + std::size(digits));
  }
  VariantValue text = Convert(value, VT_BSTR);
  return std::u16string(TextOf(text.Get().bstrVal));
}

bool ValueOps::Truth(const VARIANT& value) const {
  if (value.vt == VT_BOOL) return value.boolVal != VARIANT_FALSE;
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return false;
  if (IsIntegerType(value.vt)) return IntegerOf(value) != 0;
  return Convert(value, VT_BOOL).Get().boolVal != VARIANT_FALSE;
}

std::optional<int> ValueOps::Compare(const VARIANT& left, const VARIANT& right) const {
  if (IsNull(left) || IsNull(right)) return std::nullopt;
  bool leftText = IsText(left) || (left.vt == VT_EMPTY && IsText(right));
  bool rightText = IsText(right) || (right.vt == VT_EMPTY && IsText(left));
  if (leftText && rightText) {
    std::u16string_view a = IsText(left) ? TextOf(left.bstrVal) : std::u16string_view();
    std::u16string_view b = IsText(right) ? TextOf(right.bstrVal) : std::u16string_view();
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // A number is less than any text.
  if (leftText) return 1;
  if (rightText) return -1;
  if (IsIntegerType(left.vt) && IsIntegerType(right.vt)) {
    int64_t a = IntegerOf(left), b = IntegerOf(right);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  double a = ToDouble(left), b = ToDouble(right);
  return a < b ? -1 : a > b ? 1 : 0;
}

VariantValue ValueOps::Concat(const VARIANT& left, const VARIANT& right) const {
  if (IsNull(left) && IsNull(right)) return Null();
  if (IsText(left) && IsText(right)) {
    std::u16string_view a = TextOf(left.bstrVal), b = TextOf(right.bstrVal);
    VariantValue out;
    BSTR joined = SysAllocStringLen(nullptr, static_cast<UINT>(a.size() + b.size()));
    if (!joined) throw RuntimeError::Limit(7, u"Out of memory");
    std::copy(a.begin(), a.end(), joined);
    std::copy(b.begin(), b.end(), joined + a.size());
    out.Ptr()->vt = VT_BSTR;
    out.Ptr()->bstrVal = joined;
    return out;
  }
  std::u16string text = IsNull(left) ? std::u16string() : ToText(left);
  if (!IsNull(right)) text += ToText(right);
  return Text(text);
}

VariantValue ValueOps::Arithmetic(Op op, const VARIANT& left, const VARIANT& right) const {
  if (op == Op::Add && IsText(left) && (IsText(right) || right.vt == VT_EMPTY)) return Concat(left, right);
  if (op == Op::Add && IsText(right) && left.vt == VT_EMPTY) return Concat(left, right);
  if (IsIntegerType(left.vt) && IsIntegerType(right.vt)) {
    int rank = std::max(RankOf(left.vt), RankOf(right.vt));
    if (left.vt == VT_BOOL && right.vt == VT_BOOL) rank = kInteger;
    int64_t a = IntegerOf(left), b = IntegerOf(right);
    int64_t r = op == Op::Add ? a + b : op == Op::Sub ? a - b : a * b;
    return IntegerOfRank(r, rank);
  }
  double a = ToDouble(left), b = ToDouble(right);
  double r = op == Op::Add ? a + b : op == Op::Sub ? a - b : a * b;
  if (!std::isfinite(r)) throw RuntimeError::Of(6, u"Overflow");
  bool leftDate = left.vt == VT_DATE, rightDate = right.vt == VT_DATE;
  if (op != Op::Mul && (leftDate || rightDate) && !(op == Op::Sub && leftDate && rightDate)) return Date(r);
  return VariantValue(r);
}

VariantValue ValueOps::IntegerDivision(Op op, const VARIANT& left, const VARIANT& right) const {
  int rank = std::max({static_cast<int>(kInteger), std::min(RankOf(left.vt), static_cast<int>(kLong)),
                       std::min(RankOf(right.vt), static_cast<int>(kLong))});
  int64_t a = ToLong(left), b = ToLong(right);
  if (b == 0) throw RuntimeError::Of(11, u"Division by zero");
  return IntegerOfRank(op == Op::IntDiv ? a / b : a % b, rank);
}

VariantValue ValueOps::Logical(Op op, const VARIANT& left, const VARIANT& right) const {
  if (IsNull(left) || IsNull(right)) return Null();
  bool booleans = left.vt == VT_BOOL && right.vt == VT_BOOL;
  int64_t a = ToLong(left), b = ToLong(right);
  int64_t r = 0;
  switch (op) {
    case Op::And: r = a & b; break;
    case Op::Or: r = a | b; break;
    case Op::Xor: r = a ^ b; break;
    case Op::Eqv: r = ~(a ^ b); break;
    default: r = (~a) | b; break;  // Imp
  }
  if (booleans) return VariantValue(r != 0);
  bool small = RankOf(left.vt) <= kInteger && RankOf(right.vt) <= kInteger;
  return IntegerOfRank(static_cast<int32_t>(r), small ? kInteger : kLong);
}

VariantValue ValueOps::Binary(Op op, const VARIANT& left, const VARIANT& right) const {
  if (op == Op::Concat) return Concat(left, right);
  switch (op) {
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: {
      auto c = Compare(left, right);
      if (!c) return Null();
      bool r = op == Op::Eq ? *c == 0 : op == Op::Ne ? *c != 0 : op == Op::Lt ? *c < 0 : op == Op::Le ? *c <= 0
             : op == Op::Gt ? *c > 0 : *c >= 0;
      return VariantValue(r);
    }
    case Op::And: case Op::Or: case Op::Xor: case Op::Eqv: case Op::Imp:
      return Logical(op, left, right);
    default:
      break;
  }
  if (IsNull(left) || IsNull(right)) return Null();
  switch (op) {
    case Op::Add: case Op::Sub: case Op::Mul:
      return Arithmetic(op, left, right);
    case Op::Div: {
      double b = ToDouble(right), a = ToDouble(left);
      if (b == 0) throw RuntimeError::Of(11, u"Division by zero");
      double r = a / b;
      if (!std::isfinite(r)) throw RuntimeError::Of(6, u"Overflow");
      return VariantValue(r);
    }
    case Op::IntDiv: case Op::Mod:
      return IntegerDivision(op, left, right);
    case Op::Pow: {
      double r = std::pow(ToDouble(left), ToDouble(right));
      if (std::isnan(r)) throw RuntimeError::Of(5, u"Invalid procedure call or argument");
      if (!std::isfinite(r)) throw RuntimeError::Of(6, u"Overflow");
      return VariantValue(r);
    }
    default:
      throw RuntimeError::Of(13, u"Type mismatch");
  }
}

VariantValue ValueOps::Unary(Op op, const VARIANT& value) const {
  if (IsNull(value)) return Null();
  if (op == Op::Not) {
    if (value.vt == VT_BOOL) return VariantValue(value.boolVal == VARIANT_FALSE);
    LONG v = ToLong(value);
    return IntegerOfRank(~static_cast<int64_t>(v), RankOf(value.vt) <= kInteger ? kInteger : kLong);
  }
  if (IsIntegerType(value.vt)) return IntegerOfRank(-IntegerOf(value), std::max(RankOf(value.vt), 1));
  double d = -ToDouble(value);
  return value.vt == VT_DATE ? Date(d) : VariantValue(d);
}
