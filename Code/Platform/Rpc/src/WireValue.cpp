// VARIANTs to and from the wire: the by-value automation types the late-bound calls use, and interfaces.
#include "WireValue.h"

#include "ExportedObject.h"
#include "RemoteObject.h"

#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>

#include <cstring>

namespace {

kj::ArrayPtr<const kj::byte> Bytes(const void* p, size_t n) {
  return kj::arrayPtr(static_cast<const kj::byte*>(p), n);
}

HRESULT ReadText(capnp::Data::Reader data, WireValue* out) {
  if (data.size() % 2) return kBadStubData;
  out->text.resize(data.size() / 2);
  std::memcpy(out->text.data(), data.begin(), data.size());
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
  switch (v.vt) {
    case VT_EMPTY: case VT_NULL: return S_OK;
    case VT_I4: out->integer = v.lVal; return S_OK;
    case VT_ERROR: out->integer = v.scode; return S_OK;
    case VT_BOOL: out->integer = v.boolVal ? 1 : 0; return S_OK;
    case VT_R8: out->real = v.dblVal; return S_OK;
    case VT_BSTR:
      out->nullText = v.bstrVal == nullptr;
      if (v.bstrVal) out->text.assign(v.bstrVal, SysStringLen(v.bstrVal));
      return S_OK;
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

HRESULT WireToVariant(const WireValue& w, VARIANT* out) {
  VariantInit(out);
  switch (w.vt) {
    case VT_EMPTY: case VT_NULL: break;
    case VT_I4: out->lVal = static_cast<LONG>(w.integer); break;
    case VT_ERROR: out->scode = static_cast<SCODE>(w.integer); break;
    case VT_BOOL: out->boolVal = w.integer ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R8: out->dblVal = w.real; break;
    case VT_BSTR:
      out->bstrVal = w.nullText ? nullptr : SysAllocStringLen(w.text.data(), static_cast<UINT>(w.text.size()));
      if (!w.nullText && !out->bstrVal) return E_OUTOFMEMORY;
      break;
    case VT_UNKNOWN: case VT_DISPATCH: {
      IUnknown* p = w.imported ? w.imported.Get() : w.exported ? w.exported->Object() : nullptr;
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

void WireWrite(const WireValue& w, cvwire::Value::Builder out, const std::shared_ptr<CvCallerIdentity>& peer) {
  switch (w.vt) {
    case VT_EMPTY: out.setEmpty(); return;
    case VT_NULL: out.setNull(); return;
    case VT_I4: out.setI4(static_cast<int32_t>(w.integer)); return;
    case VT_ERROR: out.setError(static_cast<int32_t>(w.integer)); return;
    case VT_BOOL: out.setBool(w.integer != 0); return;
    case VT_R8: out.setR8(w.real); return;
    case VT_CLSID: out.setGuid(Bytes(&w.guid, sizeof w.guid)); return;
    case VT_BSTR:
      if (w.nullText) out.setNullBstr();
      else out.setBstr(Bytes(w.text.data(), w.text.size() * 2));
      return;
    default: break;
  }
  const bool dispatch = w.vt == VT_DISPATCH;
  if (w.imported) {
    // The peer's own object goes back as the capability it came as.
    auto cap = RemoteObject::CapabilityOf(w.imported.Get());
    dispatch ? out.setDispatch(kj::mv(cap)) : out.setUnknown(kj::mv(cap));
  } else if (w.exported) {
    auto cap = ExportObject(w.exported, peer);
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
    case V::I4: out->vt = VT_I4; out->integer = in.getI4(); return S_OK;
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
    default: return kBadStubData;
  }
}
