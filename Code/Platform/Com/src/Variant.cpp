// VARIANT life cycle: VariantInit, VariantClear (frees what the variant owns, never through BYREF),
// VariantCopy (deep) and VariantCopyInd (dereferences BYREF), and the interface calls the value functions
// make on VARIANT contents.
#include <Com/OleAuto.h>

#include "VariantConvert.h"

#include <Com/StdInterfaces.h>

#include <cstring>

namespace {

bool IsScalarType(VARTYPE base) {
  return (base >= VT_I2 && base <= VT_DECIMAL && base != VT_VARIANT) || (base >= VT_I1 && base <= VT_UINT);
}

// Bytes of a scalar held in the VARIANT's value field, for copies through a BYREF pointer.
size_t ScalarSize(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    default: return 8;
  }
}

// Deep copy of a non-BYREF variant into uninitialised storage.
HRESULT CopyOwned(VARIANT* dest, const VARIANT* src) {
  *dest = *src;
  if (src->vt & VT_ARRAY) return SafeArrayCopy(src->parray, &dest->parray);
  if (src->vt == VT_BSTR && src->bstrVal) {
    dest->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal), SysStringByteLen(src->bstrVal));
    return dest->bstrVal ? S_OK : E_OUTOFMEMORY;
  }
  if (src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) cvvalue::AddRefObject(src->punkVal);
  return S_OK;
}

}  // namespace

namespace cvvalue {

bool IsValidVariantType(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK, modifiers = vt & ~VT_TYPEMASK;
  if (modifiers & ~(VT_ARRAY | VT_BYREF)) return false;
  if (base == VT_EMPTY || base == VT_NULL) return modifiers == 0;
  if (base == VT_VARIANT) return modifiers != 0;
  return IsScalarType(base);
}

HRESULT ReferencedValue(const VARIANT& src, VARIANT* out) {
  VARTYPE base = src.vt & ~VT_BYREF;
  if (!src.byref) return E_INVALIDARG;
  if (base == VT_VARIANT) {
    if (src.pvarVal->vt & VT_BYREF) return E_INVALIDARG;
    *out = *src.pvarVal;
    return S_OK;
  }
  VariantInit(out);
  if (base & VT_ARRAY) out->parray = *src.pparray;
  else if (base == VT_DECIMAL) out->decVal = *src.pdecVal;
  else std::memcpy(&out->llVal, src.byref, ScalarSize(base));
  out->vt = base;
  return S_OK;
}

void AddRefObject(IUnknown* p) {
  if (p) p->AddRef();
}

void ReleaseObject(IUnknown* p) {
  if (p) p->Release();
}

HRESULT ConvertObject(IUnknown* p, bool toDispatch, IUnknown** out) {
  *out = nullptr;
  if (!p) return S_OK;
  void* result = nullptr;
  HRESULT hr = p->QueryInterface(toDispatch ? IID_IDispatch : IID_IUnknown, &result);
  if (FAILED(hr) || !result) return DISP_E_TYPEMISMATCH;
  *out = static_cast<IUnknown*>(result);
  return S_OK;
}

HRESULT DefaultMemberValue(IDispatch* p, LCID lcid, VARIANT* out) {
  VariantInit(out);
  if (!p) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return p->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, out, nullptr,
                   nullptr);
}

}  // namespace cvvalue

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

// Frees strings, releases interfaces and destroys arrays the variant owns, then leaves it VT_EMPTY. A BYREF
// variant owns nothing. An unknown type gives DISP_E_BADVARTYPE and a locked array DISP_E_ARRAYISLOCKED;
// the variant is left as it was in both cases.
HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  VARTYPE vt = pvarg->vt;
  if (!cvvalue::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      cvvalue::ReleaseObject(pvarg->punkVal);
    }
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

// Clears the destination, then copies deeply: new string, added reference, copied array. BYREF values are
// copied as pointers.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!cvvalue::IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  if (pvargSrc->vt & VT_BYREF) {
    *pvargDest = *pvargSrc;
    return S_OK;
  }
  hr = CopyOwned(pvargDest, pvargSrc);
  if (FAILED(hr)) VariantInit(pvargDest);
  return hr;
}

// As VariantCopy, but a BYREF source gives a deep copy of the value it points at. The destination may be
// the source.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  if (!cvvalue::IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT value, copy;
  HRESULT hr = cvvalue::ReferencedValue(*pvargSrc, &value);
  if (SUCCEEDED(hr)) hr = CopyOwned(&copy, &value);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}
}
