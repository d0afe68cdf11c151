// The value a by-reference VARIANT refers to lives in the caller's memory: only its type says how many bytes
// it is, so each type's size is spelt out here.
#include "ByRefSlot.h"

#include <Com/OleAuto.h>

#include <cstring>

namespace {

// Bytes of a value of type vt held in a VARIANT's value field; 0 for a type not carried by reference.
size_t ValueSize(VARTYPE vt) {
  if (vt & VT_ARRAY) return sizeof(SAFEARRAY*);
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_DECIMAL: return sizeof(DECIMAL);
    default: return 0;
  }
}

// A VARIANT of type vt holding the bytes at p (no ownership taken).
VARIANT ValueAt(VARTYPE vt, const void* p) {
  VARIANT v;
  VariantInit(&v);
  if (vt == VT_DECIMAL) std::memcpy(&v.decVal, p, sizeof(DECIMAL));
  else std::memcpy(&v.llVal, p, ValueSize(vt));
  v.vt = vt;
  return v;
}

}  // namespace

HRESULT WireFromByRef(const VARIANT& v, WireValue* out) {
  const VARTYPE type = v.vt & ~VT_BYREF;
  if (!v.byref) return DISP_E_BADVARTYPE;
  HRESULT hr;
  if (type == VT_VARIANT) {
    if (v.pvarVal->vt & VT_BYREF) return DISP_E_BADVARTYPE;
    hr = WireFromVariant(*v.pvarVal, out);
  } else {
    if (!ValueSize(type)) return DISP_E_BADVARTYPE;
    hr = WireFromVariant(ValueAt(type, v.byref), out);
  }
  if (FAILED(hr)) return hr;
  out->vt |= VT_BYREF;
  out->refVariant = type == VT_VARIANT;
  return S_OK;
}

bool WriteBackByRef(const WireValue& w, const VARIANT& v) {
  const VARTYPE type = v.vt & ~VT_BYREF;
  if (!(w.vt & VT_BYREF) || w.refVariant != (type == VT_VARIANT)) return false;
  if (type != VT_VARIANT && (w.vt & ~VT_BYREF) != type) return false;
  WireValue value = w;
  value.vt = w.vt & ~VT_BYREF;
  VARIANT fresh;
  if (FAILED(WireTakeVariant(&value, &fresh))) return false;
  if (type == VT_VARIANT) {
    VariantClear(v.pvarVal);
    *v.pvarVal = fresh;
    return true;
  }
  VARIANT old = ValueAt(type, v.byref);
  VariantClear(&old);
  if (type == VT_DECIMAL) std::memcpy(v.byref, &fresh.decVal, sizeof(DECIMAL));
  else std::memcpy(v.byref, &fresh.llVal, ValueSize(type));
  return true;
}

ByRefSlot::ByRefSlot() { VariantInit(&storage_); }

ByRefSlot::~ByRefSlot() {
  storage_.vt = type_;  // a decimal written in place covers the type field
  VariantClear(&storage_);
}

HRESULT ByRefSlot::Make(const WireValue& w, VARIANT* arg) {
  WireValue value = w;
  value.vt = w.vt & ~VT_BYREF;
  variant_ = w.refVariant;
  const HRESULT hr = WireTakeVariant(&value, &storage_);
  if (FAILED(hr)) return hr;
  type_ = storage_.vt;
  VariantInit(arg);
  if (variant_) {
    arg->vt = VT_BYREF | VT_VARIANT;
    arg->pvarVal = &storage_;
  } else {
    arg->vt = VT_BYREF | type_;
    arg->byref = type_ == VT_DECIMAL ? static_cast<void*>(&storage_.decVal) : static_cast<void*>(&storage_.llVal);
  }
  return S_OK;
}

HRESULT ByRefSlot::Result(WireValue* out) {
  if (variant_) {
    type_ = storage_.vt;  // the callee may have stored a value of another type
    if (type_ & VT_BYREF) return DISP_E_BADVARTYPE;
  } else {
    storage_.vt = type_;
  }
  const HRESULT hr = WireFromVariant(storage_, out);
  if (FAILED(hr)) return hr;
  out->vt |= VT_BYREF;
  out->refVariant = variant_;
  return S_OK;
}
