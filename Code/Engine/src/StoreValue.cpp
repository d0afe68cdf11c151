// Value conversions, name keys, context paths and the KSLINK record layout of the storage core.
#include "Store.h"

#include <Base/WideString.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint16_t kBytesType = VT_ARRAY | VT_UI1;

HRESULT Unsupported(uint16_t vt) {
  (void)vt;
  return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"The value's type cannot be stored as an attribute.");
}

HRESULT BytesFromArray(SAFEARRAY* psa, StoreValue* out) {
  if (!psa || SafeArrayGetDim(psa) != 1) {
    return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"Only one-dimensional byte arrays can be stored.");
  }
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(psa, 1, &lo);
  SafeArrayGetUBound(psa, 1, &hi);
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(psa, &data);
  if (FAILED(hr)) return hr;
  const auto* p = static_cast<const uint8_t*>(data);
  out->bytes.assign(p, p + (hi >= lo ? hi - lo + 1 : 0));
  SafeArrayUnaccessData(psa);
  out->vt = kBytesType;
  return S_OK;
}

void PutLE(uint8_t* p, uint64_t v, int width) {
  for (int k = 0; k < width; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint64_t GetLE(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int k = 0; k < width; ++k) v |= static_cast<uint64_t>(p[k]) << (8 * k);
  return v;
}

void PutGuid(uint8_t* p, const GUID& g) {
  PutLE(p, g.Data1, 4);
  PutLE(p + 4, g.Data2, 2);
  PutLE(p + 6, g.Data3, 2);
  std::memcpy(p + 8, g.Data4, 8);
}

GUID GetGuid(const uint8_t* p) {
  GUID g{};
  g.Data1 = static_cast<DWORD>(GetLE(p, 4));
  g.Data2 = static_cast<WORD>(GetLE(p + 4, 2));
  g.Data3 = static_cast<WORD>(GetLE(p + 6, 2));
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}

void PutDouble(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  PutLE(p, bits, 8);
}

double GetDouble(const uint8_t* p) {
  uint64_t bits = GetLE(p, 8);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

}  // namespace

bool operator==(const StoreValue& a, const StoreValue& b) {
  return a.vt == b.vt && a.i == b.i && a.d == b.d && a.s == b.s && a.bytes == b.bytes;
}

bool StoreTextHoldable(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0xD800 || c > 0xDFFF) continue;
    if (c > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
    ++i;
  }
  return true;
}

HRESULT StoreCheckText(const std::u16string& text, const char16_t* what) {
  if (StoreTextHoldable(text)) return S_OK;
  const std::u16string error = std::u16string(what) + u" holds half of a surrogate pair, which the store cannot keep.";
  return CvSetErrorInfo(E_INVALIDARG, u"Engine", error.c_str());
}

HRESULT StoreCheckValue(const StoreValue& value) {
  if (value.vt == VT_BSTR) return StoreCheckText(value.s, u"The text value");
  if ((value.vt == VT_R4 || value.vt == VT_R8 || value.vt == VT_DATE) && std::isnan(value.d)) {
    return CvSetErrorInfo(E_INVALIDARG, u"Engine", u"A NaN (not a number) cannot be stored.");
  }
  return S_OK;
}

HRESULT StoreCheckVariant(const VARIANT& value) {
  const VARIANT* v = value.vt == (VT_BYREF | VT_VARIANT) ? value.pvarVal : &value;
  if (!v || ((v->vt & VT_BYREF) && !v->byref)) return S_OK;
  const uint16_t vt = v->vt & ~VT_BYREF;
  if (vt != VT_BSTR && vt != VT_R4 && vt != VT_R8 && vt != VT_DATE) return S_OK;
  StoreValue held;
  HRESULT hr = StoreValueFromVariant(*v, &held);
  return FAILED(hr) ? hr : StoreCheckValue(held);
}

HRESULT StoreValueFromVariant(const VARIANT& in, StoreValue* out) {
  *out = StoreValue{};
  const VARIANT* v = &in;
  if (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  if (!v) return Unsupported(0);
  const bool ref = (v->vt & VT_BYREF) != 0;
  const uint16_t vt = v->vt & ~VT_BYREF;
  if (ref && !v->byref) return Unsupported(vt);
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return S_OK;
    case VT_I1: out->i = ref ? *v->pcVal : v->cVal; break;
    case VT_UI1: out->i = ref ? *v->pbVal : v->bVal; break;
    case VT_I2: out->i = ref ? *v->piVal : v->iVal; break;
    case VT_UI2: out->i = ref ? *v->puiVal : v->uiVal; break;
    case VT_I4:
    case VT_INT: out->i = ref ? *v->plVal : v->lVal; break;
    case VT_UI4:
    case VT_UINT: out->i = ref ? *v->pulVal : v->ulVal; break;
    case VT_ERROR: out->i = ref ? *v->pscode : v->scode; break;
    case VT_I8: out->i = ref ? *v->pllVal : v->llVal; break;
    case VT_UI8: out->i = static_cast<int64_t>(ref ? *reinterpret_cast<ULONGLONG*>(v->byref) : v->ullVal); break;
    case VT_BOOL: out->i = (ref ? *v->pboolVal : v->boolVal) ? -1 : 0; break;
    case VT_CY: out->i = ref ? v->pcyVal->int64 : v->cyVal.int64; break;
    case VT_R4: out->d = ref ? *v->pfltVal : v->fltVal; break;
    case VT_R8: out->d = ref ? *v->pdblVal : v->dblVal; break;
    case VT_DATE: out->d = ref ? *v->pdate : v->date; break;
    case VT_BSTR: {
      BSTR b = ref ? *v->pbstrVal : v->bstrVal;
      out->s.assign(b ? b : u"", b ? SysStringLen(b) : 0);
      break;
    }
    case kBytesType: return BytesFromArray(ref ? *v->pparray : v->parray, out);
    default: return Unsupported(vt);
  }
  out->vt = vt;
  return S_OK;
}

HRESULT StoreValueToVariant(const StoreValue& v, VARIANT* out) {
  VariantClear(out);
  switch (v.vt) {
    case VT_EMPTY: out->vt = VT_NULL; return S_OK;
    case VT_I1: out->cVal = static_cast<CHAR>(v.i); break;
    case VT_UI1: out->bVal = static_cast<BYTE>(v.i); break;
    case VT_I2: out->iVal = static_cast<SHORT>(v.i); break;
    case VT_UI2: out->uiVal = static_cast<USHORT>(v.i); break;
    case VT_I4:
    case VT_INT: out->lVal = static_cast<LONG>(v.i); break;
    case VT_UI4:
    case VT_UINT: out->ulVal = static_cast<ULONG>(v.i); break;
    case VT_ERROR: out->scode = static_cast<SCODE>(v.i); break;
    case VT_I8: out->llVal = v.i; break;
    case VT_UI8: out->ullVal = static_cast<ULONGLONG>(v.i); break;
    case VT_BOOL: out->boolVal = v.i ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_CY: out->cyVal.int64 = v.i; break;
    case VT_R4: out->fltVal = static_cast<FLOAT>(v.d); break;
    case VT_R8: out->dblVal = v.d; break;
    case VT_DATE: out->date = v.d; break;
    case VT_BSTR:
      out->bstrVal = SysAllocStringLen(v.s.data(), static_cast<UINT>(v.s.size()));
      if (!out->bstrVal) return E_OUTOFMEMORY;
      break;
    case kBytesType: {
      SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(v.bytes.size()));
      if (!psa) return E_OUTOFMEMORY;
      void* data = nullptr;
      SafeArrayAccessData(psa, &data);
      if (!v.bytes.empty()) std::memcpy(data, v.bytes.data(), v.bytes.size());
      SafeArrayUnaccessData(psa);
      out->parray = psa;
      break;
    }
    default: return Unsupported(v.vt);
  }
  out->vt = v.vt;
  return S_OK;
}

std::u16string StoreNameKey(const std::u16string& name) { return CvToUpper(name); }

StorePath StoreMakePath(LONG count, const GUID* ids) {
  if (count <= 0 || !ids) return {};
  return StorePath(ids, ids + count);
}

bool operator<(const StoreLinkKey& a, const StoreLinkKey& b) {
  return std::tie(a.parent, a.child, a.linkObject, a.role) < std::tie(b.parent, b.child, b.linkObject, b.role);
}

bool operator==(const StoreLinkKey& a, const StoreLinkKey& b) {
  return a.parent == b.parent && a.child == b.child && a.linkObject == b.linkObject && a.role == b.role;
}

void StoreLinkToRecord(const StoreLink& link, uint8_t r[kKsLinkSize]) {
  PutGuid(r, link.key.parent);
  PutGuid(r + 16, link.key.child);
  PutGuid(r + 32, link.key.linkObject);
  PutGuid(r + 48, link.key.role);
  PutDouble(r + 64, link.created);
  PutDouble(r + 72, link.deleted);
  PutGuid(r + 80, link.createdContext);
  PutGuid(r + 96, link.deletedContext);
  PutLE(r + 112, link.word, 4);
  PutLE(r + 116, link.reserved, 4);
}

StoreLink StoreLinkFromRecord(const uint8_t r[kKsLinkSize]) {
  StoreLink l;
  l.key = {GetGuid(r), GetGuid(r + 16), GetGuid(r + 32), GetGuid(r + 48)};
  l.created = GetDouble(r + 64);
  l.deleted = GetDouble(r + 72);
  l.createdContext = GetGuid(r + 80);
  l.deletedContext = GetGuid(r + 96);
  l.word = static_cast<uint32_t>(GetLE(r + 112, 4));
  l.reserved = static_cast<uint32_t>(GetLE(r + 116, 4));
  l.level = l.createdContext;
  return l;
}
