// Numeric VARIANT values to and from the common Number form: by value (a BOOL by the number it holds, except
// as DECIMAL), DISP_E_OVERFLOW out of range (except between same-width signed and unsigned integers), reals
// rounded half to even on their way to integers and CY, any non-zero value TRUE (-1) as BOOL; a float becomes
// DECIMAL by its 7 shown digits, a double by 15.
#include <Com/OleAuto.h>

#include "VariantConvert.h"

#include <cmath>
#include <limits>

namespace {

using cvvalue::Number;
using i128 = __int128;

struct IntRange {
  i128 lo, hi;
};

bool IntegerRange(VARTYPE vt, IntRange* r) {
  switch (vt) {
    case VT_I1: *r = {INT8_MIN, INT8_MAX}; return true;
    case VT_UI1: *r = {0, UINT8_MAX}; return true;
    case VT_I2: *r = {INT16_MIN, INT16_MAX}; return true;
    case VT_UI2: *r = {0, UINT16_MAX}; return true;
    case VT_I4: case VT_INT: *r = {INT32_MIN, INT32_MAX}; return true;
    case VT_UI4: case VT_UINT: *r = {0, UINT32_MAX}; return true;
    case VT_I8: *r = {INT64_MIN, INT64_MAX}; return true;
    case VT_UI8: *r = {0, UINT64_MAX}; return true;
    default: return false;
  }
}

struct IntegerShape {
  int bytes;
  bool isSigned;
};

bool IntegerShapeOf(VARTYPE vt, IntegerShape* shape) {
  switch (vt) {
    case VT_I1: *shape = {1, true}; return true;
    case VT_UI1: *shape = {1, false}; return true;
    case VT_I2: *shape = {2, true}; return true;
    case VT_UI2: *shape = {2, false}; return true;
    case VT_I4: case VT_INT: *shape = {4, true}; return true;
    case VT_UI4: case VT_UINT: *shape = {4, false}; return true;
    case VT_I8: *shape = {8, true}; return true;
    case VT_UI8: *shape = {8, false}; return true;
    default: return false;
  }
}

// The value of an integer VARIANT's field (vt one IntegerShapeOf knows).
i128 IntegerField(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: case VT_INT: return v.lVal;
    case VT_UI4: case VT_UINT: return v.ulVal;
    case VT_I8: return v.llVal;
    default: return v.ullVal;
  }
}

// The number rounded half to even to a whole value; false when it is not finite or far beyond 64 bits.
bool RoundToInteger(const Number& n, i128* out) {
  if (n.exactOk) {
    i128 q = static_cast<i128>(cvvalue::DropDigitsHalfEven(n.mant, n.scale));
    *out = n.neg ? -q : q;
    return true;
  }
  if (!std::isfinite(n.real)) return false;
  double r = std::nearbyint(n.real);  // the default rounding mode rounds half to even
  if (std::fabs(r) > 1e30) return false;
  *out = static_cast<i128>(r);
  return true;
}

void StoreInteger(VARTYPE vt, i128 v, VARIANT* out) {
  switch (vt) {
    case VT_I1: out->cVal = static_cast<CHAR>(v); break;
    case VT_UI1: out->bVal = static_cast<BYTE>(v); break;
    case VT_I2: out->iVal = static_cast<SHORT>(v); break;
    case VT_UI2: out->uiVal = static_cast<USHORT>(v); break;
    case VT_I4: case VT_INT: out->lVal = static_cast<LONG>(v); break;
    case VT_UI4: case VT_UINT: out->ulVal = static_cast<ULONG>(v); break;
    case VT_I8: out->llVal = static_cast<LONGLONG>(v); break;
    default: out->ullVal = static_cast<ULONGLONG>(v); break;
  }
}

double ToDouble(const Number& n) { return n.realOk ? n.real : cvvalue::ExactToDouble(n); }

HRESULT ToCurrency(const Number& n, LONGLONG* out) {
  i128 v;
  if (n.exactOk) {
    constexpr uint64_t kLimit = 1ull << 63;
    cvvalue::u128 m;
    if (n.scale <= 4) {
      if (n.mant > kLimit) return DISP_E_OVERFLOW;
      m = n.mant * cvvalue::Pow10(4 - n.scale);
    } else {
      m = cvvalue::DropDigitsHalfEven(n.mant, n.scale - 4);
    }
    if (m > kLimit) return DISP_E_OVERFLOW;
    v = n.neg ? -static_cast<i128>(m) : static_cast<i128>(m);
  } else {
    if (!std::isfinite(n.real) || std::fabs(n.real) > 1e15) return DISP_E_OVERFLOW;
    v = static_cast<i128>(std::nearbyint(n.real * 10000.0));
  }
  if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
  *out = static_cast<LONGLONG>(v);
  return S_OK;
}

HRESULT ToDecimal(const Number& n, DECIMAL* out) {
  if (n.exactOk) return cvvalue::ExactToDecimal(n, out);
  if (!std::isfinite(n.real)) return DISP_E_OVERFLOW;
  return cvvalue::ExactToDecimal(cvvalue::DoubleToExact(n.real, n.single ? 7 : 15), out);
}

HRESULT ToReal(const Number& n, VARTYPE vt, VARIANT* out) {
  double d = ToDouble(n);
  if (std::isinf(d)) return DISP_E_OVERFLOW;
  if (vt == VT_R8) {
    out->dblVal = d;
  } else if (vt == VT_R4) {
    float f = static_cast<float>(d);
    if (std::isfinite(d) && std::isinf(f)) return DISP_E_OVERFLOW;
    out->fltVal = f;
  } else {
    if (!cvvalue::IsValidDate(d)) return DISP_E_OVERFLOW;
    out->date = d;
  }
  return S_OK;
}

}  // namespace

namespace cvvalue {

Number ExactNumber(bool neg, u128 mant, int scale) {
  Number n;
  n.exactOk = true;
  n.neg = neg && mant != 0;
  n.mant = mant;
  n.scale = scale;
  return n;
}

Number RealNumber(double value) {
  Number n;
  n.realOk = true;
  n.real = value;
  return n;
}

bool IsNumericType(VARTYPE vt) {
  IntRange r;
  return IntegerRange(vt, &r) || vt == VT_R4 || vt == VT_R8 || vt == VT_CY || vt == VT_DATE || vt == VT_BOOL ||
         vt == VT_DECIMAL;
}

bool NumberFromVariant(const VARIANT& v, Number* out) {
  auto fromSigned = [](int64_t x) { return ExactNumber(x < 0, x < 0 ? u128(0) - u128(x) : u128(x), 0); };
  switch (v.vt) {
    case VT_EMPTY: *out = ExactNumber(false, 0, 0); return true;
    case VT_I1: *out = fromSigned(v.cVal); return true;
    case VT_UI1: *out = ExactNumber(false, v.bVal, 0); return true;
    case VT_I2: *out = fromSigned(v.iVal); return true;
    case VT_UI2: *out = ExactNumber(false, v.uiVal, 0); return true;
    case VT_I4: case VT_INT: *out = fromSigned(v.lVal); return true;
    case VT_UI4: case VT_UINT: *out = ExactNumber(false, v.ulVal, 0); return true;
    case VT_I8: *out = fromSigned(v.llVal); return true;
    case VT_UI8: *out = ExactNumber(false, v.ullVal, 0); return true;
    case VT_BOOL: *out = fromSigned(v.boolVal); return true;  // by its value: a BOOL holding 1 is 1
    case VT_R4: *out = RealNumber(v.fltVal), out->single = true; return true;
    case VT_R8: *out = RealNumber(v.dblVal); return true;
    case VT_DATE: *out = RealNumber(v.date); return true;
    case VT_CY: *out = fromSigned(v.cyVal.int64); out->scale = 4; return true;
    case VT_DECIMAL: return ExactFromDecimal(v.decVal, out);
    default: return false;
  }
}

bool ConvertByOwnRule(const VARIANT& src, VARTYPE vt, VARIANT* out) {
  IntegerShape from, to;
  bool sameWidth = IntegerShapeOf(src.vt, &from) && IntegerShapeOf(vt, &to) && from.bytes == to.bytes &&
                   from.isSigned != to.isSigned;
  bool fromBool = src.vt == VT_BOOL && (vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4);
  if (!sameWidth && !fromBool) return false;
  VariantInit(out);
  StoreInteger(vt, fromBool ? src.boolVal : IntegerField(src), out);
  out->vt = vt;
  return true;
}

HRESULT NumberToVariant(const Number& n, VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  IntRange range;
  HRESULT hr = S_OK;
  if (IntegerRange(vt, &range)) {
    i128 v;
    if (!RoundToInteger(n, &v) || v < range.lo || v > range.hi) return DISP_E_OVERFLOW;
    StoreInteger(vt, v, out);
  } else if (vt == VT_BOOL) {
    bool nonZero = n.exactOk ? n.mant != 0 : n.real != 0;
    out->boolVal = nonZero ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (vt == VT_R4 || vt == VT_R8 || vt == VT_DATE) {
    hr = ToReal(n, vt, out);
  } else if (vt == VT_CY) {
    hr = ToCurrency(n, &out->cyVal.int64);
  } else if (vt == VT_DECIMAL) {
    hr = ToDecimal(n, &out->decVal);
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  if (SUCCEEDED(hr)) out->vt = vt;
  return hr;
}

}  // namespace cvvalue
