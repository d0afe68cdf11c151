// Numbers as text and back, with the locale's separators: integers in decimal, R8 with 15 and R4 with 7
// significant digits in the shortest form (exponent as "E+nn"), BOOL as "True"/"False". Reading accepts
// blanks around, a sign, thousands and decimal separators, an exponent and the "&H"/"&O" prefixes.
#include <Base/Boundary.h>
#include <Com/OleAuto.h>

#include "VariantConvert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using cvvalue::Number;
using cvvalue::u128;

constexpr int kMaxExactDigits = 38;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int DigitValue(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

const char16_t* SkipBlanks(const char16_t* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// "&H1F" / "&O17" after the sign: an unsigned integer of at most 64 bits.
HRESULT ReadRadixNumber(const char16_t* p, bool neg, Number* out) {
  int radix = (*p == u'H' || *p == u'h') ? 16 : (*p == u'O' || *p == u'o') ? 8 : 0;
  if (!radix) return DISP_E_TYPEMISMATCH;
  ++p;
  u128 value = 0;
  const char16_t* start = p;
  for (; DigitValue(*p) < radix; ++p) {
    value = value * radix + DigitValue(*p);
    if (value > UINT64_MAX) return DISP_E_OVERFLOW;
  }
  if (p == start || *SkipBlanks(p)) return DISP_E_TYPEMISMATCH;
  *out = cvvalue::ExactNumber(neg, value, 0);
  out->realOk = true;
  out->real = neg ? -double(value) : double(value);
  return S_OK;
}

// The parsed decimal digits and power of ten as an exact number when 38 digits hold it.
void SetExact(std::string digits, long exponent, bool neg, Number* out) {
  size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "" : digits.substr(first);
  while (digits.size() > kMaxExactDigits && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (digits.empty()) exponent = 0;
  if (exponent > 0 && digits.size() + exponent <= kMaxExactDigits) {
    digits.append(size_t(exponent), '0');
    exponent = 0;
  }
  if (digits.size() > kMaxExactDigits || exponent > 0 || exponent < -kMaxExactDigits) return;
  u128 mant = 0;
  for (char c : digits) mant = mant * 10 + (c - '0');
  Number exact = cvvalue::ExactNumber(neg, mant, int(-exponent));
  out->exactOk = true;
  out->neg = exact.neg;
  out->mant = exact.mant;
  out->scale = exact.scale;
}

// d.ddd in the shortest form with `digits` significant digits: fixed notation for decimal exponents -4 up to
// digits-1, else mantissa and "E+nn"/"E-nn".
std::u16string FormatReal(double value, int digits, char16_t decimal) {
  if (std::isnan(value)) return u"NaN";
  if (std::isinf(value)) return value < 0 ? u"-Infinity" : u"Infinity";
  if (value == 0) return u"0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(value));
  std::string mant(1, buf[0]);
  const char* e = buf + 1;
  if (*e == '.') {
    mant.append(e + 1, size_t(digits - 1));
    e += digits;
  }
  int exponent = std::atoi(e + 1);
  while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
  std::string text;
  if (exponent < -4 || exponent >= digits) {
    text = mant.substr(0, 1);
    if (mant.size() > 1) text += '.' + mant.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    text += ebuf;
  } else if (exponent < 0) {
    text = "0." + std::string(size_t(-exponent - 1), '0') + mant;
  } else {
    if (mant.size() < size_t(exponent + 1)) mant.append(size_t(exponent + 1) - mant.size(), '0');
    text = mant.substr(0, size_t(exponent + 1));
    if (mant.size() > size_t(exponent + 1)) text += '.' + mant.substr(size_t(exponent + 1));
  }
  std::u16string out = value < 0 ? u"-" : u"";
  for (char c : text) out += c == '.' ? decimal : char16_t(c);
  return out;
}

}  // namespace

namespace cvvalue {

BSTR AllocText(const std::u16string& text) { return SysAllocStringLen(text.data(), UINT(text.size())); }

HRESULT NumberFromText(const OLECHAR* text, LCID lcid, Number* out) {
  if (!text) return DISP_E_TYPEMISMATCH;
  TextRules rules = TextRulesFor(lcid);
  const char16_t* p = SkipBlanks(text);
  bool neg = false;
  if (*p == u'+' || *p == u'-') neg = *p++ == u'-';
  if (*p == u'&') return ReadRadixNumber(p + 1, neg, out);
  std::string digits;
  bool sawDigit = false;
  for (; IsDigit(*p) || (sawDigit && *p == rules.thousand); ++p) {
    if (IsDigit(*p)) digits += char(*p), sawDigit = true;
  }
  long fractionDigits = 0;
  if (*p == rules.decimal) {
    for (++p; IsDigit(*p); ++p) digits += char(*p), ++fractionDigits, sawDigit = true;
  }
  if (!sawDigit) return DISP_E_TYPEMISMATCH;
  long exponent = 0;
  if (*p == u'e' || *p == u'E') {
    ++p;
    bool negExp = false;
    if (*p == u'+' || *p == u'-') negExp = *p++ == u'-';
    if (!IsDigit(*p)) return DISP_E_TYPEMISMATCH;
    for (; IsDigit(*p); ++p) exponent = std::min(exponent * 10 + (*p - u'0'), 100000L);
    if (negExp) exponent = -exponent;
  }
  if (*SkipBlanks(p)) return DISP_E_TYPEMISMATCH;
  *out = Number{};
  std::string ascii = (neg ? "-" : "") + digits + "e" + std::to_string(exponent - fractionDigits);
  out->realOk = true;
  out->real = std::strtod(ascii.c_str(), nullptr);
  out->neg = neg;
  SetExact(digits, exponent - fractionDigits, neg, out);
  return S_OK;
}

HRESULT TextFromNumericVariant(const VARIANT& v, LCID lcid, BSTR* out) {
  char16_t decimal = TextRulesFor(lcid).decimal;
  std::u16string text;
  if (v.vt == VT_R8) {
    text = FormatReal(v.dblVal, 15, decimal);
  } else if (v.vt == VT_R4) {
    text = FormatReal(v.fltVal, 7, decimal);
  } else {
    Number n;
    if (v.vt == VT_DATE || v.vt == VT_BOOL || !NumberFromVariant(v, &n) || n.realOk) return DISP_E_TYPEMISMATCH;
    text = ExactToText(n, decimal);
  }
  *out = AllocText(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace cvvalue

namespace {

HRESULT FromText(LPCOLESTR strIn, LCID lcid, VARTYPE vt, VARIANT* out) {
  return CvComBoundary([&] {
    Number n;
    HRESULT hr = cvvalue::NumberFromText(strIn, lcid, &n);
    return SUCCEEDED(hr) ? cvvalue::NumberToVariant(n, vt, out) : hr;
  });
}

HRESULT ToText(VARIANT v, LCID lcid, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return CvComBoundary([&] { return cvvalue::TextFromNumericVariant(v, lcid, out); });
}

}  // namespace

extern "C" {

HRESULT VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG, BSTR* pbstrOut) {
  VARIANT v;
  v.vt = VT_R8;
  v.dblVal = dblIn;
  return ToText(v, lcid, pbstrOut);
}

HRESULT VarBstrFromI4(LONG lIn, LCID lcid, ULONG, BSTR* pbstrOut) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = lIn;
  return ToText(v, lcid, pbstrOut);
}

// "True" or "False", or with VAR_LOCALBOOL the locale's words ("Vrai"/"Faux" in French); *pbstrOut is the
// caller's.
HRESULT VarBstrFromBool(VARIANT_BOOL boolIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  *pbstrOut = nullptr;
  return CvComBoundary([&] {
    std::u16string word = boolIn ? u"True" : u"False";
    if (dwFlags & VAR_LOCALBOOL) {
      cvvalue::TextRules rules = cvvalue::TextRulesFor(lcid);
      word = boolIn ? rules.trueWord : rules.falseWord;
    }
    *pbstrOut = cvvalue::AllocText(word);
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT VarR8FromStr(LPCOLESTR strIn, LCID lcid, ULONG, DOUBLE* pdblOut) {
  VARIANT v;
  HRESULT hr = pdblOut ? FromText(strIn, lcid, VT_R8, &v) : E_INVALIDARG;
  if (SUCCEEDED(hr)) *pdblOut = v.dblVal;
  return hr;
}

HRESULT VarI4FromStr(LPCOLESTR strIn, LCID lcid, ULONG, LONG* plOut) {
  VARIANT v;
  HRESULT hr = plOut ? FromText(strIn, lcid, VT_I4, &v) : E_INVALIDARG;
  if (SUCCEEDED(hr)) *plOut = v.lVal;
  return hr;
}
}
