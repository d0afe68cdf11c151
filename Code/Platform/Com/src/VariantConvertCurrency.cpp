// Exact decimal arithmetic behind CY (64-bit count of 1/10000) and DECIMAL (96-bit mantissa, scale 0..28,
// sign): rounding half to even, conversion from doubles with 15 significant digits, and their text.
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

constexpr int kMaxDecimalScale = 28;
const u128 kDecimalLimit = u128(1) << 96;

std::string Digits(u128 v) {
  std::string s;
  do {
    s.insert(s.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v);
  return s;
}

}  // namespace

namespace cvvalue {

u128 Pow10(int n) {
  u128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

u128 DropDigitsHalfEven(u128 mant, int drop) {
  if (drop <= 0) return mant;
  if (drop > 38) return 0;
  u128 p = Pow10(drop), q = mant / p, r = mant % p, half = p / 2;
  if (r > half || (r == half && (q & 1))) ++q;
  return q;
}

double ExactToDouble(const Number& n) {
  long double v = static_cast<long double>(n.mant);
  if (n.scale > 0) v /= std::pow(10.0L, n.scale);
  return static_cast<double>(n.neg ? -v : v);
}

std::u16string ExactToText(const Number& n, char16_t decimalSeparator) {
  std::string digits = Digits(n.mant);
  if (n.scale > 0) {
    if (digits.size() <= size_t(n.scale)) digits.insert(0, n.scale + 1 - digits.size(), '0');
    std::string fraction = digits.substr(digits.size() - n.scale);
    digits.resize(digits.size() - n.scale);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) digits += '.' + fraction;
  }
  std::u16string text = n.neg && n.mant ? u"-" : u"";
  for (char c : digits) text += c == '.' ? decimalSeparator : char16_t(c);
  return text;
}

Number DoubleToExact(double value, int significantDigits) {
  char buf[40];
  int fraction = significantDigits - 1;
  std::snprintf(buf, sizeof buf, "%.*e", fraction, std::fabs(value));  // d.ddd...e+XX
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, size_t(fraction));
  int exponent = std::atoi(buf + 3 + fraction) - fraction;
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  u128 mant = 0;
  for (char c : digits) mant = mant * 10 + (c - '0');
  if (exponent >= 0) {
    if (exponent > 30) return RealNumber(value);  // far beyond any DECIMAL
    return ExactNumber(value < 0, mant * Pow10(exponent), 0);
  }
  int scale = -exponent;
  if (scale > kMaxDecimalScale) {
    mant = DropDigitsHalfEven(mant, scale - kMaxDecimalScale);
    scale = kMaxDecimalScale;
  }
  return ExactNumber(value < 0, mant, scale);
}

bool ExactFromDecimal(const DECIMAL& d, Number* out) {
  if (d.scale > kMaxDecimalScale) return false;
  *out = ExactNumber(d.sign & DECIMAL_NEG, (u128(d.Hi32) << 64) | d.Lo64, d.scale);
  return true;
}

HRESULT ExactToDecimal(const Number& n, DECIMAL* out) {
  if (!n.exactOk) return DISP_E_OVERFLOW;
  u128 mant = n.mant;
  int scale = n.scale;
  if (scale > kMaxDecimalScale) {
    mant = DropDigitsHalfEven(mant, scale - kMaxDecimalScale);
    scale = kMaxDecimalScale;
  }
  int drop = 0;
  while (drop < scale && DropDigitsHalfEven(mant, drop) >= kDecimalLimit) ++drop;
  mant = DropDigitsHalfEven(mant, drop);
  scale -= drop;
  if (mant >= kDecimalLimit) return DISP_E_OVERFLOW;
  out->wReserved = 0;
  out->scale = static_cast<BYTE>(scale);
  out->sign = n.neg && mant ? DECIMAL_NEG : 0;
  out->Hi32 = static_cast<ULONG>(mant >> 64);
  out->Lo64 = static_cast<ULONGLONG>(mant);
  return S_OK;
}

}  // namespace cvvalue

extern "C" {

// Up to four decimals, trailing zeros left out, the locale's decimal separator. *pbstrOut is the caller's.
HRESULT VarBstrFromCy(CY cyIn, LCID lcid, ULONG, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  *pbstrOut = nullptr;
  LONGLONG v = cyIn.int64;
  cvvalue::Number n = cvvalue::ExactNumber(v < 0, v < 0 ? u128(0) - u128(v) : u128(v), 4);
  return CvComBoundary([&] {
    *pbstrOut = cvvalue::AllocText(cvvalue::ExactToText(n, cvvalue::TextRulesFor(lcid).decimal));
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
  });
}

// All significant digits, trailing fractional zeros left out. E_INVALIDARG for a scale above 28.
HRESULT VarBstrFromDec(const DECIMAL* pdecIn, LCID lcid, ULONG, BSTR* pbstrOut) {
  if (!pbstrOut || !pdecIn) return E_INVALIDARG;
  *pbstrOut = nullptr;
  cvvalue::Number n;
  if (!cvvalue::ExactFromDecimal(*pdecIn, &n)) return E_INVALIDARG;
  return CvComBoundary([&] {
    *pbstrOut = cvvalue::AllocText(cvvalue::ExactToText(n, cvvalue::TextRulesFor(lcid).decimal));
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
  });
}
}
