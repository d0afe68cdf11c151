#include <Com/ValueOrder.h>

#include "VariantConvert.h"

namespace {

using cvvalue::IsIntegerVarCmpRefuses;
using cvvalue::IsIntegerVarCmpRefusesOnTheRight;

// The operand as VarCmp orders it: integers of a type refused on its side as a DECIMAL of the same value (exact
// for every one of them), anything else unchanged.
HRESULT Orderable(const VARIANT& in, bool refused, VARIANT* out) {
  VariantInit(out);
  if (!refused) return VariantCopy(out, &in);
  return VariantChangeType(out, &in, 0, VT_DECIMAL);
}

}  // namespace

HRESULT CvCompareValues(const VARIANT& left, const VARIANT& right, LCID lcid, ULONG flags) {
  const bool leftRefused = IsIntegerVarCmpRefuses(left.vt);
  const bool rightRefused = IsIntegerVarCmpRefusesOnTheRight(right.vt);
  if (!leftRefused && !rightRefused) {
    return VarCmp(const_cast<VARIANT*>(&left), const_cast<VARIANT*>(&right), lcid, flags);
  }
  VARIANT l, r;
  HRESULT hr = Orderable(left, leftRefused, &l);
  if (SUCCEEDED(hr)) hr = Orderable(right, rightRefused, &r);
  else VariantInit(&r);
  if (SUCCEEDED(hr)) hr = VarCmp(&l, &r, lcid, flags);
  VariantClear(&l);
  VariantClear(&r);
  return hr;
}
