// VARIANTs to and from the wire: the by-value automation types (integers, reals, currency, dates, booleans,
// errors, strings) and interfaces.
#include "WireValue.h"

#include "ExportedObject.h"
#include "RemoteObject.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <ComRuntime/RemoteHooks.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

namespace {

kj::ArrayPtr<const kj::byte> Bytes(const void* p, size_t n) {
  return kj::arrayPtr(static_cast<const kj::byte*>(p), n);
}

// The string goes straight into the BSTR the callee or caller is handed (the empty string needs none).
HRESULT ReadText(capnp::Data::Reader data, WireValue* out) {
  if (data.size() % 2) return kBadStubData;
  if (data.size() == 0) return S_OK;
  out->text.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(data.size() / 2)));
  if (!out->text.Get()) return E_OUTOFMEMORY;
  std::memcpy(out->text.Get(), data.begin(), data.size());
  return S_OK;
}

HRESULT ReadGuid(capnp::Data::Reader data, WireValue* out) {
  if (data.size() != sizeof(GUID)) return kBadStubData;
  std::memcpy(&out->guid, data.begin(), sizeof(GUID));
  return S_OK;
}

// An object of ours that comes back is itself again, not a proxy of a proxy.
HRESULT ReadInterface(cvwire::ComObject::Client cap, const ImportScope& scope, WireValue* out) {
  out->exported = OwnExportBehind(cap);
  if (!out->exported) out->imported = RemoteObject::Import(kj::mv(cap), scope.peer, scope.home);
  return out->exported || out->imported ? S_OK : E_OUTOFMEMORY;
}

// The element types an array may carry: the scalar types, strings, interfaces and VARIANTs (which may hold
// arrays in turn). Decimals travel alone only: a decimal element fills the whole VARIANT.
bool CarriedElement(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_CY: case VT_R4: case VT_R8: case VT_DATE: case VT_BOOL: case VT_ERROR:
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: case VT_VARIANT:
      return true;
    default: return false;
  }
}

// The size of an element of a scalar array of type vt (the SAFEARRAY's element size); 0 for the types whose
// elements travel as values of their own (strings, interfaces, VARIANTs).
size_t ScalarSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_CY: case VT_R8: case VT_DATE: return 8;
    default: return 0;
  }
}

template <class T>
T Load(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <class T>
bool Store(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
  return true;
}

// One element of a scalar array (at: its memory) as the wire value of its type.
void WriteScalar(VARTYPE vt, const uint8_t* at, cvwire::Value::Builder out) {
  switch (vt) {
    case VT_I1: out.setI1(Load<int8_t>(at)); return;
    case VT_I2: out.setI2(Load<int16_t>(at)); return;
    case VT_UI2: out.setUi2(Load<uint16_t>(at)); return;
    case VT_I4: out.setI4(Load<int32_t>(at)); return;
    case VT_UI4: out.setUi4(Load<uint32_t>(at)); return;
    case VT_INT: out.setInt(Load<int32_t>(at)); return;
    case VT_UINT: out.setUint(Load<uint32_t>(at)); return;
    case VT_I8: out.setI8(Load<int64_t>(at)); return;
    case VT_UI8: out.setUi8(Load<uint64_t>(at)); return;
    case VT_CY: out.setCy(Load<int64_t>(at)); return;
    case VT_R4: out.setR4(Load<float>(at)); return;
    case VT_R8: out.setR8(Load<double>(at)); return;
    case VT_DATE: out.setDate(Load<double>(at)); return;
    case VT_ERROR: out.setError(Load<int32_t>(at)); return;
    case VT_BOOL: out.setBool(Load<VARIANT_BOOL>(at) != 0); return;
    case VT_UI1: out.setUi1(Load<uint8_t>(at)); return;
    default: return;
  }
}

// One element of a scalar array of type vt from the wire into its memory at `at`; false when the wire value is
// not of that type.
bool ReadScalar(VARTYPE vt, cvwire::Value::Reader in, uint8_t* at) {
  using V = cvwire::Value;
  const auto kind = in.which();
  switch (vt) {
    case VT_I1: return kind == V::I1 && Store(at, in.getI1());
    case VT_UI1: return kind == V::UI1 && Store(at, in.getUi1());
    case VT_I2: return kind == V::I2 && Store(at, in.getI2());
    case VT_UI2: return kind == V::UI2 && Store(at, in.getUi2());
    case VT_I4: return kind == V::I4 && Store(at, in.getI4());
    case VT_UI4: return kind == V::UI4 && Store(at, in.getUi4());
    case VT_INT: return kind == V::INT && Store(at, in.getInt());
    case VT_UINT: return kind == V::UINT && Store(at, in.getUint());
    case VT_I8: return kind == V::I8 && Store(at, in.getI8());
    case VT_UI8: return kind == V::UI8 && Store(at, in.getUi8());
    case VT_CY: return kind == V::CY && Store(at, in.getCy());
    case VT_R4: return kind == V::R4 && Store(at, in.getR4());
    case VT_R8: return kind == V::R8 && Store(at, in.getR8());
    case VT_DATE: return kind == V::DATE && Store(at, in.getDate());
    case VT_ERROR: return kind == V::ERROR && Store(at, in.getError());
    case VT_BOOL: return kind == V::BOOL && Store<VARIANT_BOOL>(at, in.getBool() ? VARIANT_TRUE : VARIANT_FALSE);
    default: return false;
  }
}

// The number of elements the bounds describe; false when it does not fit in memory.
bool ElementCount(const std::vector<SAFEARRAYBOUND>& bounds, size_t* count) {
  size_t n = bounds.empty() ? 0 : 1;
  for (const SAFEARRAYBOUND& b : bounds) {
    if (b.cElements != 0 && n > SIZE_MAX / b.cElements) return false;
    n *= b.cElements;
  }
  *count = n;
  return true;
}

// The elements of a scalar array into bytes, each of the type's size. An array whose elements are of another
// size than its VARIANT's type says gives each element's first bytes (zero-filled), as reading the element
// into a VARIANT of that type would.
void CopyScalars(const SAFEARRAY& psa, size_t count, size_t size, std::vector<uint8_t>* bytes) {
  const auto* data = static_cast<const uint8_t*>(psa.pvData);
  if (psa.cbElements == size) {
    bytes->assign(data, data + count * size);
    return;
  }
  bytes->assign(count * size, 0);
  const size_t part = std::min<size_t>(psa.cbElements, size);
  for (size_t i = 0; i < count; ++i) std::memcpy(bytes->data() + i * size, data + i * psa.cbElements, part);
}

HRESULT ArrayFromVariant(const VARIANT& v, WireValue* out) {
  const VARTYPE element = v.vt & VT_TYPEMASK;
  if (!CarriedElement(element)) return DISP_E_BADVARTYPE;
  SAFEARRAY* psa = v.parray;
  if (!psa) return S_OK;
  const UINT dims = psa->cDims;
  for (UINT k = 1; k <= dims; ++k) out->bounds.push_back(psa->rgsabound[dims - k]);
  size_t count = 0;
  ElementCount(out->bounds, &count);
  if (FAILED(SafeArrayLock(psa))) return E_UNEXPECTED;
  if (const size_t size = ScalarSize(element)) {
    CopyScalars(*psa, count, size, &out->bytes);
    SafeArrayUnlock(psa);
    return S_OK;
  }
  HRESULT hr = S_OK;
  out->elements.resize(count);
  const auto* data = static_cast<const unsigned char*>(psa->pvData);
  for (size_t i = 0; i < count && SUCCEEDED(hr); ++i) {
    const unsigned char* at = data + i * psa->cbElements;
    VARIANT item;
    if (element == VT_VARIANT) {
      item = *reinterpret_cast<const VARIANT*>(at);
    } else {
      item.vt = element;
      item.llVal = 0;
      std::memcpy(&item.llVal, at, std::min<size_t>(psa->cbElements, sizeof item.llVal));
    }
    hr = WireFromVariant(item, &out->elements[i]);
  }
  SafeArrayUnlock(psa);
  return hr;
}

// The string a VARIANT is given from w: a copy, or w's own (moved out) when w is not used after.
BSTR StringOf(const WireValue& w) { return SysAllocStringLen(w.text.Get(), w.text.Length()); }
BSTR StringOf(WireValue& w) { return w.text.Get() ? w.text.Detach() : SysAllocStringLen(nullptr, 0); }

template <class Value>  // WireValue (its strings move into the VARIANT) or const WireValue (they are copied)
HRESULT ToVariant(Value& w, VARIANT* out);

template <class Value>
HRESULT ArrayToVariant(Value& w, VARIANT* out) {
  out->parray = nullptr;
  if (w.bounds.empty()) return S_OK;
  const VARTYPE element = w.vt & VT_TYPEMASK;
  // SafeArrayCreate only reads the bounds.
  auto* bounds = const_cast<SAFEARRAYBOUND*>(w.bounds.data());
  SAFEARRAY* psa = SafeArrayCreate(element, static_cast<UINT>(w.bounds.size()), bounds);
  if (!psa) return E_OUTOFMEMORY;
  auto* data = static_cast<unsigned char*>(psa->pvData);
  size_t count = 0;
  const size_t size = ScalarSize(element);
  if (size && psa->cbElements == size && ElementCount(w.bounds, &count) && count * size == w.bytes.size() && count) {
    std::memcpy(data, w.bytes.data(), w.bytes.size());
  }
  for (size_t i = 0; i < w.elements.size(); ++i) {
    VARIANT item;
    const HRESULT hr = ToVariant(w.elements[i], &item);
    if (FAILED(hr)) {
      SafeArrayDestroy(psa);
      return hr;
    }
    unsigned char* at = data + i * psa->cbElements;
    if (element == VT_VARIANT) std::memcpy(at, &item, sizeof item);
    else std::memcpy(at, &item.llVal, std::min<size_t>(psa->cbElements, sizeof item.llVal));
  }
  out->parray = psa;
  return S_OK;
}

template <class Value>
HRESULT ToVariant(Value& w, VARIANT* out) {
  VariantInit(out);
  if (w.vt & VT_ARRAY) {
    const HRESULT hr = ArrayToVariant(w, out);
    if (FAILED(hr)) return hr;
    out->vt = w.vt;
    return S_OK;
  }
  switch (w.vt) {
    case VT_DECIMAL: out->decVal = w.decimal; break;
    case VT_EMPTY: case VT_NULL: break;
    case VT_I1: out->cVal = static_cast<CHAR>(w.integer); break;
    case VT_UI1: out->bVal = static_cast<BYTE>(w.integer); break;
    case VT_I2: out->iVal = static_cast<SHORT>(w.integer); break;
    case VT_UI2: out->uiVal = static_cast<USHORT>(w.integer); break;
    case VT_I4: out->lVal = static_cast<LONG>(w.integer); break;
    case VT_UI4: out->ulVal = static_cast<ULONG>(w.integer); break;
    case VT_INT: out->intVal = static_cast<INT>(w.integer); break;
    case VT_UINT: out->uintVal = static_cast<UINT>(w.integer); break;
    case VT_I8: out->llVal = w.integer; break;
    case VT_UI8: out->ullVal = static_cast<ULONGLONG>(w.integer); break;
    case VT_CY: out->cyVal.int64 = w.integer; break;
    case VT_R4: out->fltVal = static_cast<FLOAT>(w.real); break;
    case VT_DATE: out->date = w.real; break;
    case VT_ERROR: out->scode = static_cast<SCODE>(w.integer); break;
    case VT_BOOL: out->boolVal = w.integer ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R8: out->dblVal = w.real; break;
    case VT_BSTR:
      out->bstrVal = w.nullText ? nullptr : StringOf(w);
      if (!w.nullText && !out->bstrVal) return E_OUTOFMEMORY;
      break;
    case VT_UNKNOWN: case VT_DISPATCH: {
      out->punkVal = nullptr;  // a null interface stays null (VariantInit leaves the value as it was)
      ComPtr<IUnknown> own;
      if (w.exported && !w.imported) {
        CvApartment* here = CvAcquireCurrentApartment();
        own = w.exported->ObjectIn(here);
        CvReleaseApartment(here);
        if (!own) return CO_E_OBJNOTCONNECTED;
      }
      IUnknown* p = w.imported ? w.imported.Get() : own.Get();
      if (p && w.vt == VT_DISPATCH) {
        HRESULT hr = p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&out->pdispVal));
        if (FAILED(hr)) return hr;
      } else if (p) {
        out->punkVal = p;
        p->AddRef();
      }
      break;
    }
    default: return DISP_E_BADVARTYPE;
  }
  out->vt = w.vt;
  return S_OK;
}

void WriteArray(const WireValue& w, cvwire::ValueArray::Builder out, const std::shared_ptr<CvCallerIdentity>& peer) {
  out.setElementType(w.vt & VT_TYPEMASK);
  auto bounds = out.initBounds(static_cast<unsigned>(w.bounds.size()));
  for (size_t k = 0; k < w.bounds.size(); ++k) {
    bounds[k].setLower(w.bounds[k].lLbound);
    bounds[k].setCount(w.bounds[k].cElements);
  }
  const VARTYPE element = w.vt & VT_TYPEMASK;
  if (element == VT_UI1) {
    out.setBytes(kj::arrayPtr(w.bytes.data(), w.bytes.size()));
    return;
  }
  if (const size_t size = ScalarSize(element)) {
    auto elements = out.initElements(static_cast<unsigned>(w.bytes.size() / size));
    for (unsigned i = 0; i < elements.size(); ++i) WriteScalar(element, w.bytes.data() + i * size, elements[i]);
    return;
  }
  auto elements = out.initElements(static_cast<unsigned>(w.elements.size()));
  for (size_t i = 0; i < w.elements.size(); ++i) WireWrite(w.elements[i], elements[i], peer);
}

HRESULT ReadArray(cvwire::ValueArray::Reader in, WireValue* out, const ImportScope& scope) {
  const VARTYPE element = in.getElementType();
  if (!CarriedElement(element)) return kBadStubData;
  out->vt = VT_ARRAY | element;
  auto bounds = in.getBounds();
  if (bounds.size() > 64) return kBadStubData;
  for (auto b : bounds) out->bounds.push_back(SAFEARRAYBOUND{b.getCount(), b.getLower()});
  size_t count = 0;
  auto elements = in.getElements();
  if (element == VT_UI1) {
    auto bytes = in.getBytes();
    if (!ElementCount(out->bounds, &count) || count != bytes.size() || elements.size() != 0) return kBadStubData;
    out->bytes.assign(bytes.begin(), bytes.end());
    return S_OK;
  }
  if (!ElementCount(out->bounds, &count) || count != elements.size()) return kBadStubData;
  if (const size_t size = ScalarSize(element)) {
    out->bytes.resize(count * size);
    for (size_t i = 0; i < count; ++i) {
      if (!ReadScalar(element, elements[i], out->bytes.data() + i * size)) return kBadStubData;
    }
    return S_OK;
  }
  out->elements.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const HRESULT hr = WireRead(elements[i], &out->elements[i], scope);
    if (FAILED(hr)) return hr;
    const VARTYPE got = out->elements[i].vt;
    const bool fits = element == VT_VARIANT ? got != VT_CLSID : got == element;
    if (!fits) return kBadStubData;
  }
  return S_OK;
}

}  // namespace

WireValue WireInt(int64_t value) {
  WireValue w;
  w.vt = VT_I4;
  w.integer = value;
  return w;
}

WireValue WireGuid(const GUID& guid) {
  WireValue w;
  w.vt = VT_CLSID;
  w.guid = guid;
  return w;
}

WireValue WireInterface(IUnknown* object) {
  VARIANT v;
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  WireValue w;
  WireFromVariant(v, &w);
  return w;
}

HRESULT WireFromVariant(const VARIANT& v, WireValue* out) {
  *out = WireValue{};
  out->vt = v.vt;
  if ((v.vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) return ArrayFromVariant(v, out);
  switch (v.vt) {
    case VT_DECIMAL: out->decimal = v.decVal; return S_OK;
    case VT_EMPTY: case VT_NULL: return S_OK;
    case VT_I1: out->integer = v.cVal; return S_OK;
    case VT_UI1: out->integer = v.bVal; return S_OK;
    case VT_I2: out->integer = v.iVal; return S_OK;
    case VT_UI2: out->integer = v.uiVal; return S_OK;
    case VT_I4: out->integer = v.lVal; return S_OK;
    case VT_UI4: out->integer = v.ulVal; return S_OK;
    case VT_INT: out->integer = v.intVal; return S_OK;
    case VT_UINT: out->integer = v.uintVal; return S_OK;
    case VT_I8: out->integer = v.llVal; return S_OK;
    case VT_UI8: out->integer = static_cast<int64_t>(v.ullVal); return S_OK;
    case VT_CY: out->integer = v.cyVal.int64; return S_OK;
    case VT_R4: out->real = v.fltVal; return S_OK;
    case VT_DATE: out->real = v.date; return S_OK;
    case VT_ERROR: out->integer = v.scode; return S_OK;
    case VT_BOOL: out->integer = v.boolVal ? 1 : 0; return S_OK;
    case VT_R8: out->real = v.dblVal; return S_OK;
    case VT_BSTR:
      out->nullText = v.bstrVal == nullptr;
      if (SysStringLen(v.bstrVal) == 0) return S_OK;
      out->text.Attach(SysAllocStringLen(v.bstrVal, SysStringLen(v.bstrVal)));
      return out->text.Get() ? S_OK : E_OUTOFMEMORY;
    case VT_UNKNOWN: case VT_DISPATCH:
      if (RemoteObject* remote = RemoteObject::From(v.punkVal)) {
        out->imported = remote->Identity();  // the peer's own object goes back as itself
      } else if (v.punkVal) {
        out->exported = ExportedRef::Make(v.punkVal);
        if (!out->exported) return CO_E_NOTINITIALIZED;
      }
      return S_OK;
    default: return DISP_E_BADVARTYPE;
  }
}

HRESULT WireTakeFromVariant(VARIANT* v, WireValue* out) {
  if (v->vt != VT_BSTR) {
    const HRESULT hr = WireFromVariant(*v, out);
    VariantClear(v);
    return hr;
  }
  *out = WireValue{};
  out->vt = VT_BSTR;
  out->nullText = v->bstrVal == nullptr;
  out->text.Attach(v->bstrVal);
  v->vt = VT_EMPTY;
  return S_OK;
}

HRESULT WireToVariant(const WireValue& w, VARIANT* out) { return ToVariant(w, out); }

HRESULT WireTakeVariant(WireValue* w, VARIANT* out) { return ToVariant(*w, out); }

bool CallOrigin::operator<(const CallOrigin& other) const {
  return std::tie(iid, method) < std::tie(other.iid, other.method);
}

size_t WireByteSize(const WireValues& values) {
  constexpr size_t kFixedPart = 64;  // a value's fixed fields and pointers, rounded up
  size_t bytes = 0;
  for (const WireValue& w : values) {
    bytes += kFixedPart + w.bytes.size() + (w.text.Get() ? SysStringByteLen(w.text.Get()) : 0) +
             w.bounds.size() * sizeof(SAFEARRAYBOUND) + WireByteSize(w.elements);
  }
  return bytes;
}

HRESULT WireTooLargeToCarry(size_t bytes, bool reply) {
  const std::string text = std::string(reply ? "The call's results come to " : "The call's values come to ") +
                           std::to_string(bytes) + " bytes, more than one call between processes carries (" +
                           std::to_string(kWireMostCallBytes) + " bytes): " +
                           (reply ? "they were not sent. Ask for them in smaller parts."
                                  : "nothing was sent. Pass them in smaller parts.");
  return CvSetErrorInfo(kWireTooLarge, u"Remote call", Utf8ToWide(text).c_str());
}

bool WireIsExportedObject(const WireValue& w) {
  const VARTYPE vt = w.vt & ~VT_BYREF;
  return (vt == VT_UNKNOWN || vt == VT_DISPATCH) && w.exported && !w.imported;
}

void WireWrite(const WireValue& w, cvwire::Value::Builder out, const std::shared_ptr<CvCallerIdentity>& peer,
               const CallOrigin* origin) {
  if (w.vt & VT_BYREF) {
    WireValue value = w;
    value.vt = w.vt & ~VT_BYREF;
    WireWrite(value, w.refVariant ? out.initByRefVariant() : out.initByRef(), peer, origin);
    return;
  }
  if (w.vt & VT_ARRAY) {
    WriteArray(w, out.initArray(), peer);
    return;
  }
  switch (w.vt) {
    case VT_DECIMAL: out.setDecimal(Bytes(&w.decimal, sizeof w.decimal)); return;
    case VT_EMPTY: out.setEmpty(); return;
    case VT_NULL: out.setNull(); return;
    case VT_I1: out.setI1(static_cast<int8_t>(w.integer)); return;
    case VT_UI1: out.setUi1(static_cast<uint8_t>(w.integer)); return;
    case VT_I2: out.setI2(static_cast<int16_t>(w.integer)); return;
    case VT_UI2: out.setUi2(static_cast<uint16_t>(w.integer)); return;
    case VT_I4: out.setI4(static_cast<int32_t>(w.integer)); return;
    case VT_UI4: out.setUi4(static_cast<uint32_t>(w.integer)); return;
    case VT_INT: out.setInt(static_cast<int32_t>(w.integer)); return;
    case VT_UINT: out.setUint(static_cast<uint32_t>(w.integer)); return;
    case VT_I8: out.setI8(w.integer); return;
    case VT_UI8: out.setUi8(static_cast<uint64_t>(w.integer)); return;
    case VT_CY: out.setCy(w.integer); return;
    case VT_R4: out.setR4(static_cast<float>(w.real)); return;
    case VT_DATE: out.setDate(w.real); return;
    case VT_ERROR: out.setError(static_cast<int32_t>(w.integer)); return;
    case VT_BOOL: out.setBool(w.integer != 0); return;
    case VT_R8: out.setR8(w.real); return;
    case VT_CLSID: out.setGuid(Bytes(&w.guid, sizeof w.guid)); return;
    case VT_BSTR:
      if (w.nullText) out.setNullBstr();
      else out.setBstr(Bytes(w.text.Get(), w.text.Length() * sizeof(OLECHAR)));
      return;
    default: break;
  }
  const bool dispatch = w.vt == VT_DISPATCH;
  if (w.imported) {
    // The peer's own object goes back as the capability it came as.
    auto cap = RemoteObject::CapabilityOf(w.imported.Get());
    dispatch ? out.setDispatch(kj::mv(cap)) : out.setUnknown(kj::mv(cap));
  } else if (w.exported) {
    auto cap = ExportObject(w.exported, peer, origin);
    dispatch ? out.setDispatch(kj::mv(cap)) : out.setUnknown(kj::mv(cap));
  } else {
    dispatch ? out.setNullDispatch() : out.setNullUnknown();
  }
}

HRESULT WireRead(cvwire::Value::Reader in, WireValue* out, const ImportScope& scope) {
  *out = WireValue{};
  using V = cvwire::Value;
  switch (in.which()) {
    case V::EMPTY: out->vt = VT_EMPTY; return S_OK;
    case V::NULL_: out->vt = VT_NULL; return S_OK;
    case V::I1: out->vt = VT_I1; out->integer = in.getI1(); return S_OK;
    case V::UI1: out->vt = VT_UI1; out->integer = in.getUi1(); return S_OK;
    case V::I2: out->vt = VT_I2; out->integer = in.getI2(); return S_OK;
    case V::UI2: out->vt = VT_UI2; out->integer = in.getUi2(); return S_OK;
    case V::I4: out->vt = VT_I4; out->integer = in.getI4(); return S_OK;
    case V::UI4: out->vt = VT_UI4; out->integer = in.getUi4(); return S_OK;
    case V::INT: out->vt = VT_INT; out->integer = in.getInt(); return S_OK;
    case V::UINT: out->vt = VT_UINT; out->integer = in.getUint(); return S_OK;
    case V::I8: out->vt = VT_I8; out->integer = in.getI8(); return S_OK;
    case V::UI8: out->vt = VT_UI8; out->integer = static_cast<int64_t>(in.getUi8()); return S_OK;
    case V::CY: out->vt = VT_CY; out->integer = in.getCy(); return S_OK;
    case V::R4: out->vt = VT_R4; out->real = in.getR4(); return S_OK;
    case V::DATE: out->vt = VT_DATE; out->real = in.getDate(); return S_OK;
    case V::ERROR: out->vt = VT_ERROR; out->integer = in.getError(); return S_OK;
    case V::BOOL: out->vt = VT_BOOL; out->integer = in.getBool(); return S_OK;
    case V::R8: out->vt = VT_R8; out->real = in.getR8(); return S_OK;
    case V::GUID: out->vt = VT_CLSID; return ReadGuid(in.getGuid(), out);
    case V::BSTR: out->vt = VT_BSTR; return ReadText(in.getBstr(), out);
    case V::NULL_BSTR: out->vt = VT_BSTR; out->nullText = true; return S_OK;
    case V::NULL_UNKNOWN: out->vt = VT_UNKNOWN; return S_OK;
    case V::NULL_DISPATCH: out->vt = VT_DISPATCH; return S_OK;
    case V::UNKNOWN: out->vt = VT_UNKNOWN; return ReadInterface(in.getUnknown(), scope, out);
    case V::DISPATCH: out->vt = VT_DISPATCH; return ReadInterface(in.getDispatch(), scope, out);
    case V::DECIMAL: {
      auto bytes = in.getDecimal();
      if (bytes.size() != sizeof(DECIMAL)) return kBadStubData;
      out->vt = VT_DECIMAL;
      std::memcpy(&out->decimal, bytes.begin(), sizeof(DECIMAL));
      out->decimal.wReserved = 0;
      return S_OK;
    }
    case V::ARRAY: return ReadArray(in.getArray(), out, scope);
    case V::BY_REF: case V::BY_REF_VARIANT: {
      const bool variant = in.which() == V::BY_REF_VARIANT;
      auto inner = variant ? in.getByRefVariant() : in.getByRef();
      const auto kind = inner.which();
      if (kind == V::BY_REF || kind == V::BY_REF_VARIANT || kind == V::GUID) return kBadStubData;
      const HRESULT hr = WireRead(inner, out, scope);
      if (FAILED(hr)) return hr;
      if (!variant && (out->vt == VT_EMPTY || out->vt == VT_NULL)) return kBadStubData;
      out->vt |= VT_BYREF;
      out->refVariant = variant;
      return S_OK;
    }
    default: return kBadStubData;
  }
}
