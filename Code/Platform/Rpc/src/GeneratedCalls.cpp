// Generated value lists carry two kinds the VARIANTs of late-bound calls never do: GUIDs (VT_CLSID, byref at
// the GUID) and zero-terminated [in] strings (VT_LPWSTR, byref at the text). Both are handled here, so a peer
// can never make an object see such a VARIANT.
#include "GeneratedCalls.h"

namespace {

HRESULT ValueToWire(const VARIANT& v, WireValue* out) {
  if (v.vt == VT_CLSID) {
    if (!v.byref) return kBadStubData;
    *out = WireGuid(*static_cast<const GUID*>(v.byref));
    return S_OK;
  }
  if (v.vt == VT_LPWSTR) {
    *out = WireValue{};
    out->vt = VT_BSTR;
    const auto* text = static_cast<const OLECHAR*>(v.byref);
    out->nullText = text == nullptr;
    if (text) out->text = BStr(text);
    return !text || out->text.Get() ? S_OK : E_OUTOFMEMORY;
  }
  return SUCCEEDED(WireFromVariant(v, out)) ? S_OK : kBadStubData;
}

// A stub's result: its string moves into the wire value (the list would only free it).
HRESULT TakeValueToWire(VARIANT* v, WireValue* out) {
  if (v->vt != VT_BSTR) return ValueToWire(*v, out);
  return SUCCEEDED(WireTakeFromVariant(v, out)) ? S_OK : kBadStubData;
}

HRESULT WireToValue(WireValue& w, CvWxValues* out) {
  if (w.vt == VT_CLSID) {
    out->PutGuid(w.guid);
    return S_OK;
  }
  VARIANT v;
  const HRESULT hr = WireTakeVariant(&w, &v);
  if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : kBadStubData;
  out->Put(&v);
  return S_OK;
}

}  // namespace

HRESULT ValuesToWire(const VARIANT* args, unsigned count, WireValues* out) {
  out->resize(count);
  for (unsigned i = 0; i < count; ++i) {
    const HRESULT hr = ValueToWire(args[i], &(*out)[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT WireToValues(WireValues& in, CvWxValues* out) {
  out->v.reserve(in.size());
  for (WireValue& w : in) {
    const HRESULT hr = WireToValue(w, out);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT GeneratedStubDispatch(IUnknown* object, REFIID iid, uint16_t method, WireValues& args,
                              WireValues* results) {
  CvWxEntry entry;
  if (!CvWxFind(iid, &entry)) return E_NOINTERFACE;
  CvWxValues in;
  HRESULT hr = WireToValues(args, &in);
  if (FAILED(hr)) return hr;
  CvWxValues out;
  out.v.reserve(16);  // the stub puts its results one by one: room for most methods' at once
  hr = entry.stub(object, method, in.v.data(), static_cast<unsigned>(in.v.size()), &out);
  in.Clear();  // the peer's proxies the call received are let go here, as a direct call would
  results->resize(out.v.size());
  for (size_t i = 0; i < out.v.size(); ++i) {
    if (FAILED(TakeValueToWire(&out.v[i], &(*results)[i]))) {
      results->clear();
      return kBadStubData;
    }
  }
  return hr;
}
