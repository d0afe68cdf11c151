// VarCmp and VarBstrCmp: VARCMP_LT 0, VARCMP_EQ 1, VARCMP_GT 2, VARCMP_NULL 3 as HRESULTs. Numbers (not I1,
// UI2, UI4, UI8 and UINT, nor INT on the right, which the platform refuses; CvCompareValues orders those too), BOOL and dates compare
// by value (EMPTY as 0; a float against a double at the float's precision), texts linguistically in the given
// locale, a number sorts before a text, and VT_NULL on either side gives
// VARCMP_NULL. Operands are only read, never copied.
#include <Com/OleAuto.h>

#include "VariantConvert.h"

#include <cmath>

namespace {

using cvvalue::Number;
using cvvalue::u128;

HRESULT Order(int sign) { return sign < 0 ? VARCMP_LT : sign > 0 ? VARCMP_GT : VARCMP_EQ; }

int CompareMagnitudes(const Number& a, const Number& b) {
  int scale = std::max(a.scale, b.scale);
  u128 pa = cvvalue::Pow10(a.scale), pb = cvvalue::Pow10(b.scale);
  u128 ia = a.mant / pa, ib = b.mant / pb;
  if (ia != ib) return ia < ib ? -1 : 1;
  u128 fa = (a.mant % pa) * cvvalue::Pow10(scale - a.scale), fb = (b.mant % pb) * cvvalue::Pow10(scale - b.scale);
  return fa < fb ? -1 : fa > fb ? 1 : 0;
}

int CompareNumbers(const Number& a, const Number& b) {
  if ((a.single && b.realOk) || (b.single && a.realOk)) {  // a float against a double: at the float's precision
    float x = float(a.real), y = float(b.real);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.exactOk && b.exactOk) {
    if (a.neg != b.neg) return a.neg ? -1 : 1;
    int magnitude = CompareMagnitudes(a, b);
    return a.neg ? -magnitude : magnitude;
  }
  double x = a.realOk ? a.real : cvvalue::ExactToDouble(a), y = b.realOk ? b.real : cvvalue::ExactToDouble(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

HRESULT CompareValues(const VARIANT& l, const VARIANT& r, LCID lcid, ULONG flags) {
  if (l.vt == VT_NULL || r.vt == VT_NULL) return VARCMP_NULL;
  bool lText = l.vt == VT_BSTR, rText = r.vt == VT_BSTR;
  if (lText || rText) {
    bool lEmpty = l.vt == VT_EMPTY, rEmpty = r.vt == VT_EMPTY;
    if ((lText || lEmpty) && (rText || rEmpty))
      return VarBstrCmp(lText ? l.bstrVal : nullptr, rText ? r.bstrVal : nullptr, lcid, flags);
  }
  Number a, b;
  bool aNumber = cvvalue::NumberFromVariant(l, &a), bNumber = cvvalue::NumberFromVariant(r, &b);
  if (aNumber && bNumber) return Order(CompareNumbers(a, b));
  if (aNumber && rText) return VARCMP_LT;
  if (lText && bNumber) return VARCMP_GT;
  return DISP_E_TYPEMISMATCH;
}

VARTYPE WithoutReservedBit(VARTYPE vt) { return vt & ~VT_RESERVED; }

// Whether VarCmp can order a value of type vt: DISP_E_BADVARTYPE for a type no VARIANT carries and for any
// operand by reference (refused as the platform does, before anything is read through it), DISP_E_TYPEMISMATCH
// for objects, arrays, VT_ERROR and the refused integer types.
HRESULT CheckType(VARTYPE vt) {
  if (!cvvalue::IsValidVariantType(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
  if ((vt & VT_ARRAY) || vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  return cvvalue::IsIntegerVarCmpRefuses(vt) ? DISP_E_TYPEMISMATCH : S_OK;
}

HRESULT CheckBothTypes(VARTYPE left, VARTYPE right) {
  HRESULT l = CheckType(left), r = CheckType(right);
  if (r == S_OK && cvvalue::IsIntegerVarCmpRefusesOnTheRight(right)) r = DISP_E_TYPEMISMATCH;
  if (l == DISP_E_BADVARTYPE || r == DISP_E_BADVARTYPE) return DISP_E_BADVARTYPE;
  return FAILED(l) ? l : r;
}

VARIANT WithoutReservedBit(const VARIANT& operand) {
  VARIANT v = operand;
  v.vt = WithoutReservedBit(v.vt);
  return v;
}

}  // namespace

// UI1, I2, I4, I8 and INT (on the left only) the platform orders. Callers that sort by VarCmp's answer (a failed comparison orders
// by type) depend on the refusal of the others.
bool cvvalue::IsIntegerVarCmpRefuses(VARTYPE vt) {
  return vt == VT_I1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UI8 || vt == VT_UINT;
}

bool cvvalue::IsIntegerVarCmpRefusesOnTheRight(VARTYPE vt) { return vt == VT_INT || IsIntegerVarCmpRefuses(vt); }

extern "C" {

// Null strings are empty, and the empty text sorts before any other, even one of characters the collation
// ignores (U+0000). Flags as CompareStringW (NORM_IGNORECASE 1).
HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
  UINT left = SysStringLen(bstrLeft), right = SysStringLen(bstrRight);
  if (left == 0 || right == 0) return Order(int(left != 0) - int(right != 0));
  return Order(cvvalue::CompareTexts(lcid, dwFlags, bstrLeft, int(left), bstrRight, int(right)));
}

// Operands by reference are refused, not followed; the VT_RESERVED bit is ignored. Both types are checked
// before either value is read: DISP_E_BADVARTYPE for a type no VARIANT carries or a reference,
// DISP_E_TYPEMISMATCH for objects, arrays, VT_ERROR, I1, UI2, UI4, UI8 and UINT, and INT on the right; E_INVALIDARG for a null operand.
HRESULT VarCmp(LPVARIANT pvarLeft, LPVARIANT pvarRight, LCID lcid, ULONG dwFlags) {
  if (!pvarLeft || !pvarRight) return E_INVALIDARG;
  HRESULT hr = CheckBothTypes(WithoutReservedBit(pvarLeft->vt), WithoutReservedBit(pvarRight->vt));
  if (FAILED(hr)) return hr;
  return CompareValues(WithoutReservedBit(*pvarLeft), WithoutReservedBit(*pvarRight), lcid, dwFlags);
}
}
