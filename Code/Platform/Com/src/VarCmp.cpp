// VarCmp and VarBstrCmp: VARCMP_LT 0, VARCMP_EQ 1, VARCMP_GT 2, VARCMP_NULL 3 as HRESULTs. Numbers, BOOL
// and dates compare by value (EMPTY as 0), texts linguistically in the given locale, a number sorts before a
// text, and VT_NULL on either side gives VARCMP_NULL.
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

}  // namespace

extern "C" {

// Null strings are empty. Flags as CompareStringW (NORM_IGNORECASE 1).
HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
  int sign = cvvalue::CompareTexts(lcid, dwFlags, bstrLeft, int(SysStringLen(bstrLeft)), bstrRight,
                                   int(SysStringLen(bstrRight)));
  return Order(sign);
}

// BYREF operands are compared by the values they point at. DISP_E_TYPEMISMATCH for objects, arrays and
// VT_ERROR.
HRESULT VarCmp(LPVARIANT pvarLeft, LPVARIANT pvarRight, LCID lcid, ULONG dwFlags) {
  if (!pvarLeft || !pvarRight) return E_INVALIDARG;
  VARIANT l, r;
  VariantInit(&l);
  VariantInit(&r);
  HRESULT hr = VariantCopyInd(&l, pvarLeft);
  if (SUCCEEDED(hr)) hr = VariantCopyInd(&r, pvarRight);
  if (SUCCEEDED(hr)) hr = CompareValues(l, r, lcid, dwFlags);
  VariantClear(&l);
  VariantClear(&r);
  return hr;
}
}
