#include "edm/KsSafeArrays.h"

#include "CKSError.h"

#include <Com/OleAuto.h>

namespace edm {

namespace {

HRESULT Fail(CKSError* error, HRESULT hr) { return error ? error->Raise(hr) : hr; }

// The array of value, or null.
SAFEARRAY* ArrayOf(const VARIANT* value) {
  if (!value || !(value->vt & VT_ARRAY)) return nullptr;
  if (value->vt & VT_BYREF) return value->pparray ? *value->pparray : nullptr;
  return value->parray;
}

}  // namespace

HRESULT KsGetSafeArray(CKSError* error, const VARIANT* value, SAFEARRAY** array, LONG* count, UINT* dimensions,
                       void** data) {
  if (!array || !count) return Fail(error, E_POINTER);
  *array = nullptr;
  *count = 0;
  if (dimensions) *dimensions = 0;
  if (data) *data = nullptr;
  SAFEARRAY* found = ArrayOf(value);
  if (!found) return Fail(error, E_INVALIDARG);
  const UINT dims = SafeArrayGetDim(found);
  LONG lower = 0;
  LONG upper = -1;
  HRESULT hr = SafeArrayGetLBound(found, dims, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(found, dims, &upper);
  if (FAILED(hr)) return Fail(error, hr);
  if (data && FAILED(hr = SafeArrayAccessData(found, data))) return Fail(error, hr);
  *array = found;
  *count = upper - lower + 1;
  if (dimensions) *dimensions = dims;
  return S_OK;
}

}  // namespace edm
