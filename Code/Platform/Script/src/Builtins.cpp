#include "Builtins.h"

#include "RuntimeError.h"

#include <Base/Locale.h>
#include <Base/Time.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

using Args = std::vector<VariantValue>;

const VARIANT& A(Args& args, size_t i) { return args[i].Get(); }
bool Has(Args& args, size_t i) { return i < args.size() && args[i].Type() != VT_ERROR; }
RuntimeError BadCall() { return RuntimeError::Of(5, u"Invalid procedure call or argument"); }

LONG Index(const ValueOps& ops, const VARIANT& v) {
  if (v.vt == VT_NULL) throw RuntimeError::Of(94, u"Invalid use of Null");
  return ops.ToLong(v);
}

// Null in a text function's first argument gives Null.
#define NULL_GIVES_NULL(i) \
  if (A(args, i).vt == VT_NULL) return ValueOps::Null();

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

VariantValue Len(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  return VariantValue(static_cast<LONG>(ops.ToText(A(args, 0)).size()));
}
VariantValue Left(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  LONG n = Index(ops, A(args, 1));
  if (n < 0) throw BadCall();
  return ValueOps::Text(ops.ToText(A(args, 0)).substr(0, n));
}
VariantValue Right(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  std::u16string s = ops.ToText(A(args, 0));
  LONG n = Index(ops, A(args, 1));
  if (n < 0) throw BadCall();
  return ValueOps::Text(s.substr(s.size() - std::min<size_t>(s.size(), n)));
}
VariantValue Mid(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  std::u16string s = ops.ToText(A(args, 0));
  LONG start = Index(ops, A(args, 1));
  LONG n = Has(args, 2) ? Index(ops, A(args, 2)) : static_cast<LONG>(s.size());
  if (start < 1 || n < 0) throw BadCall();
  if (static_cast<size_t>(start) > s.size()) return ValueOps::Text(u"");
  return ValueOps::Text(s.substr(start - 1, n));
}
std::u16string Folded(std::u16string s) {
  std::transform(s.begin(), s.end(), s.begin(), Lower);
  return s;
}
// InStr([start,] text, find [, compare])
VariantValue InStr(const ValueOps& ops, Args& args) {
  size_t first = 0;
  LONG start = 1;
  if (args.size() >= 3) {
    start = Index(ops, A(args, 0));
    first = 1;
  }
  if (start < 1) throw BadCall();
  if (A(args, first).vt == VT_NULL || A(args, first + 1).vt == VT_NULL) return ValueOps::Null();
  std::u16string s = ops.ToText(A(args, first)), f = ops.ToText(A(args, first + 1));
  if (args.size() == 4 && ops.ToLong(A(args, 3)) == 1) {
    s = Folded(s);
    f = Folded(f);
  }
  if (static_cast<size_t>(start) > s.size()) return VariantValue(LONG{0});
  size_t at = s.find(f, start - 1);
  return VariantValue(static_cast<LONG>(at == std::u16string::npos ? 0 : at + 1));
}
VariantValue InStrRev(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  std::u16string s = ops.ToText(A(args, 0)), f = ops.ToText(A(args, 1));
  LONG start = Has(args, 2) ? Index(ops, A(args, 2)) : -1;
  if (start == 0 || start < -1) throw BadCall();
  if (args.size() == 4 && ops.ToLong(A(args, 3)) == 1) {
    s = Folded(s);
    f = Folded(f);
  }
  size_t limit = start == -1 ? s.size() : std::min<size_t>(s.size(), start);
  if (f.size() > limit) return VariantValue(LONG{0});
  size_t at = s.substr(0, limit).rfind(f);
  return VariantValue(static_cast<LONG>(at == std::u16string::npos ? 0 : at + 1));
}
VariantValue UCase(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  std::u16string s = ops.ToText(A(args, 0));
  std::transform(s.begin(), s.end(), s.begin(), Upper);
  return ValueOps::Text(s);
}
VariantValue LCase(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  return ValueOps::Text(Folded(ops.ToText(A(args, 0))));
}
VariantValue Trimmed(const ValueOps& ops, Args& args, bool left, bool right) {
  NULL_GIVES_NULL(0);
  std::u16string s = ops.ToText(A(args, 0));
  size_t b = 0, e = s.size();
  while (left && b < e && s[b] == u' ') ++b;
  while (right && e > b && s[e - 1] == u' ') --e;
  return ValueOps::Text(s.substr(b, e - b));
}
VariantValue Trim(const ValueOps& ops, Args& args) { return Trimmed(ops, args, true, true); }
VariantValue LTrim(const ValueOps& ops, Args& args) { return Trimmed(ops, args, true, false); }
VariantValue RTrim(const ValueOps& ops, Args& args) { return Trimmed(ops, args, false, true); }
constexpr LONG kMaxBuiltText = 1 << 24;  // characters one String/Space call may make
VariantValue Space(const ValueOps& ops, Args& args) {
  LONG n = Index(ops, A(args, 0));
  if (n < 0 || n > kMaxBuiltText) throw BadCall();
  return ValueOps::Text(std::u16string(n, u' '));
}
VariantValue String(const ValueOps& ops, Args& args) {
  LONG n = Index(ops, A(args, 0));
  if (n < 0 || n > kMaxBuiltText) throw BadCall();
  NULL_GIVES_NULL(1);
  char16_t c;
  if (ValueOps::IsText(A(args, 1))) {
    std::u16string s = ops.ToText(A(args, 1));
    if (s.empty()) throw BadCall();
    c = s[0];
  } else {
    c = static_cast<char16_t>(ops.ToLong(A(args, 1)) & 0xFFFF);
  }
  return ValueOps::Text(std::u16string(n, c));
}
VariantValue Replace(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  std::u16string s = ops.ToText(A(args, 0)), f = ops.ToText(A(args, 1)), r = ops.ToText(A(args, 2));
  LONG start = Has(args, 3) ? Index(ops, A(args, 3)) : 1;
  LONG count = Has(args, 4) ? Index(ops, A(args, 4)) : -1;
  bool text = Has(args, 5) && ops.ToLong(A(args, 5)) == 1;
  if (start < 1 || count < -1) throw BadCall();
  if (static_cast<size_t>(start) > s.size()) return ValueOps::Text(u"");
  s = s.substr(start - 1);
  if (f.empty() || count == 0) return ValueOps::Text(s);
  std::u16string hay = text ? Folded(s) : s, needle = text ? Folded(f) : f, out;
  size_t at = 0;
  for (LONG done = 0; count == -1 || done < count; ++done) {
    size_t found = hay.find(needle, at);
    if (found == std::u16string::npos) break;
    out.append(s, at, found - at);
    out += r;
    at = found + f.size();
    if (out.size() > static_cast<size_t>(kMaxBuiltText)) throw RuntimeError::Limit(7, u"Out of memory");
  }
  out.append(s, at, std::u16string::npos);
  return ValueOps::Text(out);
}
VariantValue StrReverse(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  std::u16string s = ops.ToText(A(args, 0));
  std::reverse(s.begin(), s.end());
  return ValueOps::Text(s);
}
VariantValue StrComp(const ValueOps& ops, Args& args) {
  if (A(args, 0).vt == VT_NULL || A(args, 1).vt == VT_NULL) return ValueOps::Null();
  std::u16string a = ops.ToText(A(args, 0)), b = ops.ToText(A(args, 1));
  if (Has(args, 2) && ops.ToLong(A(args, 2)) == 1) {
    a = Folded(a);
    b = Folded(b);
  }
  int c = a.compare(b);
  return ValueOps::Integer(c < 0 ? -1 : c > 0 ? 1 : 0);
}
VariantValue Asc(const ValueOps& ops, Args& args) {
  std::u16string s = ops.ToText(A(args, 0));
  if (s.empty()) throw BadCall();
  return ValueOps::Integer(s[0]);
}
VariantValue Chr(const ValueOps& ops, Args& args) {
  LONG c = ops.ToLong(A(args, 0));
  if (c < -32768 || c > 65535) throw BadCall();
  return ValueOps::Text(std::u16string(1, static_cast<char16_t>(c & 0xFFFF)));
}

VariantValue Converted(const ValueOps& ops, Args& args, VARTYPE vt) { return ops.Convert(A(args, 0), vt); }
VariantValue CStr(const ValueOps& ops, Args& args) { return Converted(ops, args, VT_BSTR); }
VariantValue CInt(const ValueOps& ops, Args& args) { return Converted(ops, args, VT_I2); }
VariantValue CLng(const ValueOps& ops, Args& args) { return Converted(ops, args, VT_I4); }
VariantValue CByte(const ValueOps& ops, Args& args) { return Converted(ops, args, VT_UI1); }
VariantValue CDbl(const ValueOps& ops, Args& args) { return Converted(ops, args, VT_R8); }
VariantValue CSng(const ValueOps& ops, Args& args) { return Converted(ops, args, VT_R4); }
VariantValue CBool(const ValueOps& ops, Args& args) { return Converted(ops, args, VT_BOOL); }
VariantValue CDate(const ValueOps& ops, Args& args) { return Converted(ops, args, VT_DATE); }
VariantValue CCur(const ValueOps& ops, Args& args) { return Converted(ops, args, VT_CY); }

VariantValue Rounded(const ValueOps& ops, Args& args, double (*how)(double)) {
  NULL_GIVES_NULL(0);
  const VARIANT& v = A(args, 0);
  if (v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_UI1) return VariantValue(v);
  double d = how(ops.ToDouble(v));
  return v.vt == VT_DATE ? ValueOps::Date(d) : VariantValue(d);
}
VariantValue Int(const ValueOps& ops, Args& args) { return Rounded(ops, args, [](double d) { return std::floor(d); }); }
VariantValue Fix(const ValueOps& ops, Args& args) { return Rounded(ops, args, [](double d) { return std::trunc(d); }); }
VariantValue Abs(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  const VARIANT& v = A(args, 0);
  if (ops.ToDouble(v) >= 0) return v.vt == VT_EMPTY ? ValueOps::Integer(0) : VariantValue(v);
  return ops.Unary(Op::Neg, v);
}
VariantValue Sgn(const ValueOps& ops, Args& args) {
  double d = ops.ToDouble(A(args, 0));
  return ValueOps::Integer(d < 0 ? -1 : d > 0 ? 1 : 0);
}
VariantValue Round(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  LONG places = Has(args, 1) ? ops.ToLong(A(args, 1)) : 0;
  if (places < 0 || places > 15) throw BadCall();
  const VARIANT& v = A(args, 0);
  if (places == 0 && (v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_UI1)) return VariantValue(v);
  double scale = std::pow(10.0, places);
  return VariantValue(std::nearbyint(ops.ToDouble(v) * scale) / scale);
}
VariantValue Sqr(const ValueOps& ops, Args& args) {
  double d = ops.ToDouble(A(args, 0));
  if (d < 0) throw BadCall();
  return VariantValue(std::sqrt(d));
}
VariantValue Radix(const ValueOps& ops, Args& args, int bits, const char16_t* digits) {
  NULL_GIVES_NULL(0);
  uint32_t v = static_cast<uint32_t>(ops.ToLong(A(args, 0)));
  if (A(args, 0).vt == VT_I2) v &= 0xFFFF;
  std::u16string out;
  do {
    out.insert(out.begin(), digits[v & ((1u << bits) - 1)]);
    v >>= bits;
  } while (v);
  return ValueOps::Text(out);
}
VariantValue Hex(const ValueOps& ops, Args& args) { return Radix(ops, args, 4, u"0123456789ABCDEF"); }
VariantValue Oct(const ValueOps& ops, Args& args) { return Radix(ops, args, 3, u"01234567"); }

bool Converts(const ValueOps& ops, const VARIANT& v, VARTYPE vt) {
  try {
    ops.Convert(v, vt);
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}
VariantValue IsNumeric(const ValueOps& ops, Args& args) {
  const VARIANT& v = A(args, 0);
  if (v.vt == VT_DATE) return VariantValue(false);
  return VariantValue(ValueOps::IsNumeric(v) || (v.vt == VT_BSTR && Converts(ops, v, VT_R8)));
}
VariantValue IsDate(const ValueOps& ops, Args& args) {
  const VARIANT& v = A(args, 0);
  return VariantValue(v.vt == VT_DATE || (v.vt == VT_BSTR && Converts(ops, v, VT_DATE)));
}
VariantValue IsEmpty(const ValueOps&, Args& args) { return VariantValue(A(args, 0).vt == VT_EMPTY); }
VariantValue IsNull(const ValueOps&, Args& args) { return VariantValue(A(args, 0).vt == VT_NULL); }
VariantValue IsObject(const ValueOps&, Args& args) { return VariantValue(ValueOps::IsObject(A(args, 0))); }
VariantValue IsArray(const ValueOps&, Args& args) { return VariantValue((A(args, 0).vt & VT_ARRAY) != 0); }
VariantValue VarType(const ValueOps&, Args& args) { return ValueOps::Integer(A(args, 0).vt & ~VT_BYREF); }
VariantValue TypeName(const ValueOps&, Args& args) {
  const VARIANT& v = A(args, 0);
  if (v.vt & VT_ARRAY) return ValueOps::Text(u"Variant()");
  switch (v.vt) {
    case VT_EMPTY: return ValueOps::Text(u"Empty");
    case VT_NULL: return ValueOps::Text(u"Null");
    case VT_I2: return ValueOps::Text(u"Integer");
    case VT_I4: return ValueOps::Text(u"Long");
    case VT_R4: return ValueOps::Text(u"Single");
    case VT_R8: return ValueOps::Text(u"Double");
    case VT_CY: return ValueOps::Text(u"Currency");
    case VT_DATE: return ValueOps::Text(u"Date");
    case VT_BSTR: return ValueOps::Text(u"String");
    case VT_BOOL: return ValueOps::Text(u"Boolean");
    case VT_UI1: return ValueOps::Text(u"Byte");
    case VT_DECIMAL: return ValueOps::Text(u"Decimal");
    case VT_DISPATCH: return ValueOps::Text(v.pdispVal ? u"Object" : u"Nothing");
    case VT_UNKNOWN: return ValueOps::Text(u"Unknown");
    default: return ValueOps::Text(u"Unknown");
  }
}

// --- dates

SYSTEMTIME Parts(const ValueOps& ops, const VARIANT& v) {
  DATE d = ops.Convert(v, VT_DATE).Get().date;
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(d, &st)) throw BadCall();
  return st;
}
DATE FromParts(SYSTEMTIME st) {
  DOUBLE d = 0;
  if (!SystemTimeToVariantTime(&st, &d)) throw BadCall();
  return d;
}
VariantValue Now(const ValueOps&, Args&) {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  st.wMilliseconds = 0;
  return ValueOps::Date(FromParts(st));
}
VariantValue Today(const ValueOps& ops, Args& args) {
  return ValueOps::Date(std::floor(Now(ops, args).Get().date));
}
VariantValue TimeOfDay(const ValueOps& ops, Args& args) {
  DATE d = Now(ops, args).Get().date;
  return ValueOps::Date(d - std::floor(d));
}
template <WORD SYSTEMTIME::*Field>
VariantValue Part(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  return ValueOps::Integer(Parts(ops, A(args, 0)).*Field);
}
VariantValue Weekday(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  LONG first = Has(args, 1) ? ops.ToLong(A(args, 1)) : 1;
  if (first < 0 || first > 7) throw BadCall();
  if (first == 0) first = 1;
  int day = Parts(ops, A(args, 0)).wDayOfWeek + 1;  // 1 = Sunday
  return ValueOps::Integer((day - first + 7) % 7 + 1);
}
// Years, months and days outside their ranges carry into the next larger part, as DateSerial allows.
DATE Serial(int64_t year, int64_t month, int64_t day) {
  if (year >= 0 && year < 30) year += 2000;
  else if (year >= 30 && year < 100) year += 1900;
  year += (month - 1) / 12 - ((month - 1) % 12 < 0 ? 1 : 0);
  month = ((month - 1) % 12 + 12) % 12 + 1;
  if (year < 100 || year > 9999) throw BadCall();
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = 1;
  if (day < -3000000 || day > 3000000) throw BadCall();
  return FromParts(st) + static_cast<double>(day - 1);
}
VariantValue DateSerial(const ValueOps& ops, Args& args) {
  return ValueOps::Date(Serial(ops.ToLong(A(args, 0)), ops.ToLong(A(args, 1)), ops.ToLong(A(args, 2))));
}
VariantValue TimeSerial(const ValueOps& ops, Args& args) {
  double seconds = ops.ToLong(A(args, 0)) * 3600.0 + ops.ToLong(A(args, 1)) * 60.0 + ops.ToLong(A(args, 2));
  return ValueOps::Date(seconds / 86400.0);
}
VariantValue DateValue(const ValueOps& ops, Args& args) {
  return ValueOps::Date(std::trunc(ops.Convert(A(args, 0), VT_DATE).Get().date));
}
VariantValue TimeValue(const ValueOps& ops, Args& args) {
  DATE d = ops.Convert(A(args, 0), VT_DATE).Get().date;
  return ValueOps::Date(std::fabs(d - std::trunc(d)));
}
double UnitDays(const std::u16string& unit) {
  if (unit == u"d" || unit == u"y" || unit == u"w") return 1;
  if (unit == u"ww") return 7;
  if (unit == u"h") return 1.0 / 24;
  if (unit == u"n") return 1.0 / 1440;
  if (unit == u"s") return 1.0 / 86400;
  return 0;
}
VariantValue DateAdd(const ValueOps& ops, Args& args) {
  std::u16string unit = Folded(ops.ToText(A(args, 0)));
  double n = std::trunc(ops.ToDouble(A(args, 1)));
  DATE d = ops.Convert(A(args, 2), VT_DATE).Get().date;
  int64_t months = unit == u"yyyy" ? 12 : unit == u"q" ? 3 : unit == u"m" ? 1 : 0;
  if (months) {
    if (std::fabs(n) > 120000) throw BadCall();
    SYSTEMTIME st = Parts(ops, A(args, 2));
    int64_t total = st.wMonth + static_cast<int64_t>(n) * months;
    DATE first = Serial(st.wYear, total, 1);
    // The day is kept, or the month's last day when the month is shorter.
    DATE next = Serial(st.wYear, total + 1, 1);
    double day = std::min<double>(st.wDay, next - first);
    return ValueOps::Date(first + day - 1 + (d - std::floor(d)));
  }
  double unitDays = UnitDays(unit);
  if (unitDays == 0) throw BadCall();
  return ValueOps::Date(d + n * unitDays);
}
VariantValue DateDiff(const ValueOps& ops, Args& args) {
  std::u16string unit = Folded(ops.ToText(A(args, 0)));
  SYSTEMTIME a = Parts(ops, A(args, 1)), b = Parts(ops, A(args, 2));
  if (unit == u"yyyy") return VariantValue(static_cast<LONG>(b.wYear - a.wYear));
  if (unit == u"m") return VariantValue(static_cast<LONG>((b.wYear - a.wYear) * 12 + b.wMonth - a.wMonth));
  if (unit == u"q") {
    return VariantValue(static_cast<LONG>((b.wYear - a.wYear) * 4 + (b.wMonth - 1) / 3 - (a.wMonth - 1) / 3));
  }
  double unitDays = UnitDays(unit);
  if (unitDays == 0) throw BadCall();
  double da = ops.Convert(A(args, 1), VT_DATE).Get().date, db = ops.Convert(A(args, 2), VT_DATE).Get().date;
  double count = unitDays >= 1 ? std::trunc((std::floor(db) - std::floor(da)) / unitDays)
                                : std::floor((db - da) / unitDays + 1e-9);
  if (!(count >= -2147483648.0 && count <= 2147483647.0)) throw RuntimeError::Of(6, u"Overflow");
  return VariantValue(static_cast<LONG>(count));
}

// The locale's text for a date or time: picture null means the flags' standard form.
std::u16string LocaleText(LCID lcid, const SYSTEMTIME& st, bool time, DWORD flags, const char16_t* picture) {
  char16_t buffer[256];
  int n = time ? GetTimeFormatW(lcid, flags, &st, picture, buffer, 256)
               : GetDateFormatW(lcid, flags, &st, picture, buffer, 256);
  if (n <= 0) throw BadCall();
  return std::u16string(buffer, n - 1);
}
VariantValue FormatDateTime(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  LONG form = Has(args, 1) ? ops.ToLong(A(args, 1)) : 0;
  if (form == 0) return ops.Convert(ops.Convert(A(args, 0), VT_DATE).Get(), VT_BSTR);
  SYSTEMTIME st = Parts(ops, A(args, 0));
  switch (form) {
    case 1: return ValueOps::Text(LocaleText(ops.Locale(), st, false, DATE_LONGDATE, nullptr));
    case 2: return ValueOps::Text(LocaleText(ops.Locale(), st, false, DATE_SHORTDATE, nullptr));
    case 3: return ValueOps::Text(LocaleText(ops.Locale(), st, true, 0, nullptr));
    case 4: return ValueOps::Text(LocaleText(ops.Locale(), st, true, 0, u"HH:mm"));
    default: throw BadCall();
  }
}
VariantValue MonthName(const ValueOps& ops, Args& args) {
  LONG month = ops.ToLong(A(args, 0));
  if (month < 1 || month > 12) throw BadCall();
  bool abbreviated = Has(args, 1) && ops.Truth(A(args, 1));
  SYSTEMTIME st{};
  st.wYear = 2000;
  st.wMonth = static_cast<WORD>(month);
  st.wDay = 1;
  return ValueOps::Text(LocaleText(ops.Locale(), st, false, 0, abbreviated ? u"MMM" : u"MMMM"));
}
VariantValue WeekdayName(const ValueOps& ops, Args& args) {
  LONG day = ops.ToLong(A(args, 0));
  bool abbreviated = Has(args, 1) && ops.Truth(A(args, 1));
  LONG first = Has(args, 2) ? ops.ToLong(A(args, 2)) : 1;
  if (day < 1 || day > 7 || first < 0 || first > 7) throw BadCall();
  if (first == 0) first = 1;
  // 2000-01-02 was a Sunday.
  SYSTEMTIME st{};
  st.wYear = 2000;
  st.wMonth = 1;
  st.wDay = static_cast<WORD>(2 + (day - 1 + first - 1) % 7);
  st.wDayOfWeek = static_cast<WORD>((day - 1 + first - 1) % 7);
  return ValueOps::Text(LocaleText(ops.Locale(), st, false, 0, abbreviated ? u"ddd" : u"dddd"));
}

// --- arrays

VariantValue ArrayOf(std::vector<VariantValue>& items) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
  if (!array) throw RuntimeError::Limit(7, u"Out of memory");
  VARIANT* data = static_cast<VARIANT*>(array->pvData);
  for (size_t i = 0; i < items.size(); ++i) items[i].Detach(&data[i]);
  VariantValue out;
  out.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  out.Ptr()->parray = array;
  return out;
}
VariantValue MakeArray(const ValueOps&, Args& args) { return ArrayOf(args); }
SAFEARRAY* ArrayArg(const VARIANT& v) {
  if (!(v.vt & VT_ARRAY) || (v.vt & VT_BYREF)) throw RuntimeError::Of(13, u"Type mismatch");
  if (!v.parray) throw RuntimeError::Of(9, u"Subscript out of range");
  return v.parray;
}
VariantValue Bound(const ValueOps& ops, Args& args, bool upper) {
  SAFEARRAY* array = ArrayArg(A(args, 0));
  LONG dim = Has(args, 1) ? ops.ToLong(A(args, 1)) : 1;
  LONG value = 0;
  if (dim < 1 || static_cast<UINT>(dim) > SafeArrayGetDim(array) ||
      FAILED(upper ? SafeArrayGetUBound(array, dim, &value) : SafeArrayGetLBound(array, dim, &value))) {
    throw RuntimeError::Of(9, u"Subscript out of range");
  }
  return VariantValue(value);
}
VariantValue UBound(const ValueOps& ops, Args& args) { return Bound(ops, args, true); }
VariantValue LBound(const ValueOps& ops, Args& args) { return Bound(ops, args, false); }
VariantValue Split(const ValueOps& ops, Args& args) {
  NULL_GIVES_NULL(0);
  std::u16string s = ops.ToText(A(args, 0));
  std::u16string d = Has(args, 1) ? ops.ToText(A(args, 1)) : u" ";
  LONG count = Has(args, 2) ? ops.ToLong(A(args, 2)) : -1;
  bool text = Has(args, 3) && ops.ToLong(A(args, 3)) == 1;
  if (count < -1) throw BadCall();
  std::vector<VariantValue> parts;
  if (!s.empty() && count != 0) {
    std::u16string hay = text ? Folded(s) : s, needle = text ? Folded(d) : d;
    size_t at = 0;
    while (!needle.empty() && (count == -1 || static_cast<LONG>(parts.size()) < count - 1)) {
      size_t found = hay.find(needle, at);
      if (found == std::u16string::npos) break;
      parts.push_back(ValueOps::Text(std::u16string_view(s).substr(at, found - at)));
      at = found + needle.size();
    }
    parts.push_back(ValueOps::Text(std::u16string_view(s).substr(at)));
  }
  return ArrayOf(parts);
}
VariantValue Join(const ValueOps& ops, Args& args) {
  SAFEARRAY* array = ArrayArg(A(args, 0));
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(array, &vt);
  if (vt != VT_VARIANT || SafeArrayGetDim(array) != 1) throw RuntimeError::Of(13, u"Type mismatch");
  std::u16string d = Has(args, 1) ? ops.ToText(A(args, 1)) : u" ", out;
  const VARIANT* items = static_cast<const VARIANT*>(array->pvData);
  for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
    if (i) out += d;
    if (items[i].vt != VT_NULL) out += ops.ToText(items[i]);
    if (out.size() > static_cast<size_t>(kMaxBuiltText)) throw RuntimeError::Limit(7, u"Out of memory");
  }
  return ValueOps::Text(out);
}

const std::unordered_map<std::string, Builtins::Entry>& Table() {
  static const std::unordered_map<std::string, Builtins::Entry> table = {
      {"len", {Len, 1, 1}}, {"left", {Left, 2, 2}}, {"right", {Right, 2, 2}}, {"mid", {Mid, 2, 3}},
      {"instr", {InStr, 2, 4}}, {"instrrev", {InStrRev, 2, 4}}, {"ucase", {UCase, 1, 1}},
      {"lcase", {LCase, 1, 1}}, {"trim", {Trim, 1, 1}}, {"ltrim", {LTrim, 1, 1}}, {"rtrim", {RTrim, 1, 1}},
      {"space", {Space, 1, 1}}, {"string", {String, 2, 2}}, {"replace", {Replace, 3, 6}},
      {"strreverse", {StrReverse, 1, 1}}, {"strcomp", {StrComp, 2, 3}}, {"asc", {Asc, 1, 1}},
      {"ascw", {Asc, 1, 1}}, {"chr", {Chr, 1, 1}}, {"chrw", {Chr, 1, 1}}, {"cstr", {CStr, 1, 1}},
      {"cint", {CInt, 1, 1}}, {"clng", {CLng, 1, 1}}, {"cbyte", {CByte, 1, 1}}, {"cdbl", {CDbl, 1, 1}},
      {"csng", {CSng, 1, 1}}, {"cbool", {CBool, 1, 1}}, {"cdate", {CDate, 1, 1}}, {"ccur", {CCur, 1, 1}},
      {"int", {Int, 1, 1}}, {"fix", {Fix, 1, 1}}, {"abs", {Abs, 1, 1}}, {"sgn", {Sgn, 1, 1}},
      {"round", {Round, 1, 2}}, {"sqr", {Sqr, 1, 1}}, {"hex", {Hex, 1, 1}}, {"oct", {Oct, 1, 1}},
      {"isnumeric", {IsNumeric, 1, 1}}, {"isdate", {IsDate, 1, 1}}, {"isempty", {IsEmpty, 1, 1, true}},
      {"isnull", {IsNull, 1, 1, true}}, {"isobject", {IsObject, 1, 1, true}}, {"isarray", {IsArray, 1, 1, true}},
      {"vartype", {VarType, 1, 1, true}}, {"typename", {TypeName, 1, 1, true}}, {"array", {MakeArray, 0, 4096}},
      {"formatdatetime", {FormatDateTime, 1, 2}}, {"monthname", {MonthName, 1, 2}},
      {"weekdayname", {WeekdayName, 1, 3}}, {"split", {Split, 1, 4}}, {"join", {Join, 1, 2}}, {"ubound", {UBound, 1, 2}}, {"lbound", {LBound, 1, 2}}, {"now", {Now, 0, 0}},
      {"date", {Today, 0, 0}}, {"time", {TimeOfDay, 0, 0}}, {"year", {Part<&SYSTEMTIME::wYear>, 1, 1}},
      {"month", {Part<&SYSTEMTIME::wMonth>, 1, 1}}, {"day", {Part<&SYSTEMTIME::wDay>, 1, 1}},
      {"hour", {Part<&SYSTEMTIME::wHour>, 1, 1}}, {"minute", {Part<&SYSTEMTIME::wMinute>, 1, 1}},
      {"second", {Part<&SYSTEMTIME::wSecond>, 1, 1}}, {"weekday", {Weekday, 1, 2}},
      {"dateserial", {DateSerial, 3, 3}}, {"timeserial", {TimeSerial, 3, 3}}, {"datevalue", {DateValue, 1, 1}},
      {"timevalue", {TimeValue, 1, 1}}, {"dateadd", {DateAdd, 3, 3}}, {"datediff", {DateDiff, 3, 5}},
  };
  return table;
}

}  // namespace

const Builtins::Entry* Builtins::Find(const std::string& name) {
  auto it = Table().find(name);
  return it == Table().end() ? nullptr : &it->second;
}

bool Builtins::Constant(const std::string& name, VariantValue* value) {
  static const std::unordered_map<std::string, std::u16string> texts = {
      {"vbcrlf", u"\r\n"}, {"vbcr", u"\r"}, {"vblf", u"\n"}, {"vbnewline", u"\r\n"}, {"vbtab", u"\t"},
      {"vbnullstring", u""}, {"vbnullchar", std::u16string(1, u'\0')}};
  static const std::unordered_map<std::string, LONG> numbers = {
      {"vbbinarycompare", 0}, {"vbtextcompare", 1}, {"vbsunday", 1}, {"vbmonday", 2}, {"vbtuesday", 3},
      {"vbwednesday", 4}, {"vbthursday", 5}, {"vbfriday", 6}, {"vbsaturday", 7}, {"vbempty", 0}, {"vbnull", 1},
      {"vbinteger", 2}, {"vblong", 3}, {"vbsingle", 4}, {"vbdouble", 5}, {"vbcurrency", 6}, {"vbdate", 7},
      {"vbstring", 8}, {"vbobject", 9}, {"vberror", 10}, {"vbboolean", 11}, {"vbvariant", 12},
      {"vbbyte", 17}, {"vbarray", 8192}, {"vbobjecterror", static_cast<LONG>(0x80040000)}};
  if (auto t = texts.find(name); t != texts.end()) {
    *value = ValueOps::Text(t->second);
    return true;
  }
  if (auto n = numbers.find(name); n != numbers.end()) {
    *value = ValueOps::Integer(n->second);
    return true;
  }
  return false;
}
