#include <Com/ValueOrder.h>

#include "VariantConvert.h"

namespace {

using cvvalue::IsIntegerVarCmpRefuses;

// The operand as VarCmp orders it: integers of a refused type as a DECIMAL of the same value (exact for every
// one of them), anything else unchanged.
HRESULT Orderable(const VARIANT& in, VARIANT* out) {
  VariantInit(out);
  if (!IsIntegerVarCmpRefuses(in.vt)) return VariantCopy(out, &in);
  return VariantChangeType(out, &in, 0, VT_DECIMAL);
}

}  // namespace

HRESULT CvCompareValues(const VARIANT& left, const VARIANT& right, LCID lcid, ULONG flags) {
  if (!IsIntegerVarCmpRefuses(left.vt) && !IsIntegerVarCmpRefuses(right.vt)) {
    return VarCmp(const_cast<VARIANT*>(&left), const_cast<VARIANT*>(&right), lcid, flags);
  }
  VARIANT l, r;
  HRESULT hr = Orderable(left, &l);
  if (SUCCEEDED(hr)) hr = Orderable(right, &r);
  else VariantInit(&r);
  if (SUCCEEDED(hr)) hr = VarCmp(&l, &r, lcid, flags);
  VariantClear(&l);
  VariantClear(&r);
  return hr;
}
