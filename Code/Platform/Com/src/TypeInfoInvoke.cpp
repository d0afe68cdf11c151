// ITypeInfo::Invoke over the generated tables: picks the function by member id and invoke kind, maps the
// caller's arguments (last first, named ones by parameter position or DISPID_PROPERTYPUT) onto the declared
// parameters, converts each to its declared type, and calls the generated invoker, which calls the vtable slot.
#include "TypeInfoTables.h"

#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>

#include <cstring>
#include <memory>

namespace {

// How a parameter travels inside a VARIANT.
struct ParamKind {
  VARTYPE vt = VT_EMPTY;     // value VARTYPE (of the pointee for by-reference parameters); VT_EMPTY: not callable
  bool byRef = false;        // the method receives a pointer to storage
  bool isVariant = false;    // declared VARIANT (by value or VARIANT*)
  const GUID* iid = nullptr; // an interface pointer other than IUnknown/IDispatch: QueryInterface for it
};

VARTYPE ScalarVt(VARTYPE vt) {
  switch (vt) {
    case VT_INT:
      return VT_I4;
    case VT_UINT:
      return VT_UI4;
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL: case VT_ERROR:
    case VT_DECIMAL: case VT_UNKNOWN: case VT_DISPATCH:
      return vt;
    default:
      return VT_EMPTY;
  }
}

[[gnu::always_inline]] inline ParamKind Classify(const CvTypeLibTable* lib, const CvTypeDesc& t) {
  ParamKind k;
  BYTE n = t.indirections;
  switch (t.vt) {
    case VT_USERDEFINED: {
      if (t.typeIndex < 0 || static_cast<UINT>(t.typeIndex) >= lib->cTypes) return k;
      const CvTypeInfoTable& ref = lib->types[t.typeIndex];
      if (ref.kind == TKIND_ENUM && n <= 1) {
        k.vt = VT_I4;
        k.byRef = n == 1;
      } else if (ref.kind == TKIND_INTERFACE && (n == 1 || n == 2)) {
        k.vt = (ref.flags & TYPEFLAG_FDISPATCHABLE) ? VT_DISPATCH : VT_UNKNOWN;
        k.iid = &ref.guid;
        k.byRef = n == 2;
      }
      return k;
    }
    case VT_VARIANT:
      if (n <= 1) {
        k.isVariant = true;
        k.vt = VT_VARIANT;
        k.byRef = n == 1;
      }
      return k;
    case VT_SAFEARRAY:
      if (n <= 1 && t.elemVt != VT_USERDEFINED && t.elemVt != VT_PTR) {
        k.vt = static_cast<VARTYPE>(VT_ARRAY | t.elemVt);
        k.byRef = n == 1;
      }
      return k;
    case VT_LPWSTR:
      // A text pointer parameter receives the converted BSTR, which is a valid NUL-terminated OLECHAR*.
      if (n == 0) k.vt = VT_BSTR;
      return k;
    default:
      if (n <= 1) {
        k.vt = ScalarVt(t.vt);
        k.byRef = n == 1;
      }
      return k;
  }
}

// Shallow copy: the VARIANT bits, no reference taken (the source keeps ownership).
void Alias(VARIANT* dst, const VARIANT* src) { std::memcpy(static_cast<void*>(dst), src, sizeof(VARIANT)); }

// Moves the result the callee just wrote into the caller's VARIANT, reading the value with the width the callee
// wrote it (a wider read of a just-written narrower value stalls the processor's store forwarding).
[[gnu::always_inline]] inline void MoveOut(VARIANT* dst, VARIANT* src) {
  VARTYPE vt = src->vt;
  switch (vt & (VT_TYPEMASK | VT_ARRAY)) {
    case VT_I4: case VT_UI4: case VT_R4: case VT_INT: case VT_UINT: case VT_ERROR:
      dst->llVal = 0;
      dst->lVal = src->lVal;
      break;
    case VT_I2: case VT_UI2: case VT_BOOL:
      dst->llVal = 0;
      dst->iVal = src->iVal;
      break;
    case VT_I1: case VT_UI1:
      dst->llVal = 0;
      dst->bVal = src->bVal;
      break;
    case VT_DECIMAL: case VT_RECORD:
      Alias(dst, src);
      break;
    default:
      dst->llVal = src->llVal;
      break;
  }
  if (vt != VT_DECIMAL) {
    dst->wReserved1 = dst->wReserved2 = dst->wReserved3 = 0;
    dst->vt = vt;
  }
  src->vt = VT_EMPTY;
}

// Hands the call's value to the caller (ownership moves), or frees it when the caller wants none; `dropped`
// (a non-HRESULT method's own value when a retval is what the caller gets) is freed.
[[gnu::always_inline]] inline void FinishResult(VARIANT* result, VARIANT* value, VARIANT* dropped) {
  if (result)
    MoveOut(result, value);
  else if (value->vt != VT_EMPTY)
    VariantClear(value);
  if (dropped && dropped->vt != VT_EMPTY) VariantClear(dropped);
}

void SetZero(VARIANT* v, VARTYPE vt) {
  std::memset(static_cast<void*>(v), 0, sizeof(VARIANT));  // zero is a valid value of every VARTYPE here
  v->vt = vt;
}

// Converts src (any VARTYPE, also VT_BYREF) into dst (owned by the caller, cleared before use) as type vt.
HRESULT ConvertTo(VARIANT* dst, const VARIANT* src, VARTYPE vt) {
  VariantClear(dst);
  if (src->vt & VT_BYREF) {
    VARIANT plain;
    VariantInit(&plain);
    HRESULT hr = VariantCopyInd(&plain, src);
    if (SUCCEEDED(hr)) hr = VariantChangeType(dst, &plain, 0, vt);
    VariantClear(&plain);
    return hr;
  }
  return VariantChangeType(dst, src, 0, vt);
}

// Replaces an interface pointer in v (VT_UNKNOWN or VT_DISPATCH, owned) by the iid interface of the same object.
HRESULT NarrowInterface(VARIANT* v, const GUID& iid) {
  if (!v->punkVal) return S_OK;
  void* narrowed = nullptr;
  HRESULT hr = v->punkVal->QueryInterface(iid, &narrowed);
  if (FAILED(hr)) return hr;
  v->punkVal->Release();
  v->punkVal = static_cast<IUnknown*>(narrowed);
  return S_OK;
}

void FillException(EXCEPINFO* ei, HRESULT hr) {
  if (!ei) return;
  *ei = EXCEPINFO{};
  ei->scode = hr;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    info->GetSource(&ei->bstrSource);
    info->GetDescription(&ei->bstrDescription);
    info->GetHelpFile(&ei->bstrHelpFile);
    info->GetHelpContext(&ei->dwHelpContext);
    info->Release();
  }
}

constexpr SHORT kMaxParams = 32;

// Per-call storage on the stack, initialised only as far as the function's parameters go: which caller
// argument each declared parameter receives (and its index in rgvarg), what the invoker sees (args),
// conversions owned by the call (temps, cleared at the end) and the retval storage.
struct CallFrame {
  explicit CallFrame(SHORT n) : n(n) {
    for (SHORT i = 0; i < n; ++i) {
      given[i] = nullptr;
      temps[i].vt = VT_EMPTY;
    }
    ret.vt = VT_EMPTY;
  }
  ~CallFrame() {
    for (SHORT i = 0; i < n; ++i)
      if (temps[i].vt != VT_EMPTY) VariantClear(&temps[i]);
    if (ret.vt != VT_EMPTY) VariantClear(&ret);
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  SHORT n;
  VARIANTARG* given[kMaxParams];
  UINT position[kMaxParams];
  VARIANT args[kMaxParams];
  VARIANT temps[kMaxParams];
  VARIANT ret;
};

// A present argument passed by value.
HRESULT BindValue(const ParamKind& k, VARIANTARG* a, VARIANT* slot, VARIANT* temp) {
  if (k.isVariant) {
    if (a->vt == (VT_BYREF | VT_VARIANT) && a->pvarVal) {
      Alias(slot, a->pvarVal);
    } else if (a->vt & VT_BYREF) {
      HRESULT hr = VariantCopyInd(temp, a);
      if (FAILED(hr)) return hr;
      Alias(slot, temp);
    } else {
      Alias(slot, a);
    }
    return S_OK;
  }
  if (a->vt == k.vt && !k.iid) {  // already the declared type: no copy
    Alias(slot, a);
    return S_OK;
  }
  HRESULT hr = ConvertTo(temp, a, k.vt);
  if (SUCCEEDED(hr) && k.iid) hr = NarrowInterface(temp, *k.iid);
  if (FAILED(hr)) return hr;
  Alias(slot, temp);
  return S_OK;
}

// A present argument for a by-reference ([out] or [in, out]) parameter.
HRESULT BindReference(const ParamKind& k, USHORT flags, VARIANTARG* a, VARIANT* slot, VARIANT* temp) {
  VARTYPE want = static_cast<VARTYPE>(VT_BYREF | k.vt);
  if (a->vt == want) {
    Alias(slot, a);
    return S_OK;
  }
  if (k.isVariant) {
    slot->vt = VT_BYREF | VT_VARIANT;
    slot->pvarVal = (a->vt & VT_BYREF) ? nullptr : a;
    return slot->pvarVal ? S_OK : DISP_E_TYPEMISMATCH;
  }
  VARIANT* target = nullptr;
  if (a->vt == (VT_BYREF | VT_VARIANT) && a->pvarVal) {
    target = a->pvarVal;  // the callee writes into the caller's VARIANT, converted to the declared type
    if (flags & PARAMFLAG_FIN) {
      HRESULT hr = VariantChangeType(target, target, 0, k.vt);
      if (FAILED(hr)) return hr;
    } else {
      VariantClear(target);
      SetZero(target, k.vt);
    }
  } else if (!(a->vt & VT_BYREF)) {
    HRESULT hr = ConvertTo(temp, a, k.vt);  // a value for a reference: the callee's changes are not returned
    if (FAILED(hr)) return hr;
    target = temp;
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  slot->vt = want;
  slot->byref = (k.vt == VT_DECIMAL) ? static_cast<void*>(&target->decVal) : static_cast<void*>(&target->llVal);
  return S_OK;
}

// A missing optional argument: its default value, VT_ERROR/DISP_E_PARAMNOTFOUND for a VARIANT, else zero.
HRESULT BindMissing(const ParamKind& k, const CvParamDesc& p, VARIANT* slot, VARIANT* temp) {
  if ((p.flags & PARAMFLAG_FHASDEFAULT) && p.defaultValue) {
    VARIANT d;
    HRESULT hr = cvti::DefaultToVariant(*p.defaultValue, &d);
    if (SUCCEEDED(hr)) hr = k.isVariant ? VariantCopy(temp, &d) : ConvertTo(temp, &d, k.vt);
    VariantClear(&d);
    if (FAILED(hr)) return hr;
  } else if (k.isVariant) {
    temp->vt = VT_ERROR;
    temp->scode = DISP_E_PARAMNOTFOUND;
  } else {
    SetZero(temp, k.vt);
  }
  if (k.byRef) {
    slot->vt = static_cast<VARTYPE>(VT_BYREF | k.vt);
    slot->byref = k.isVariant ? static_cast<void*>(temp) : static_cast<void*>(&temp->llVal);
  } else {
    Alias(slot, temp);
  }
  return S_OK;
}

// Everything the direct path leaves: named arguments, conversions, by-reference and missing arguments.
HRESULT InvokeGeneral(const CvTypeLibTable* lib, const CvFuncDesc* f, int kinds, SHORT retval,
                                        SHORT nFormal, void* instance, DISPPARAMS* params, VARIANT* result,
                                        EXCEPINFO* excepinfo, UINT* argErr) {
  CallFrame frame(f->cParams);
  for (UINT k = 0; k < params->cNamedArgs; ++k) {
    DISPID id = params->rgdispidNamedArgs[k];
    SHORT target = -1;
    if (id == DISPID_PROPERTYPUT && (kinds & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) && nFormal > 0)
      target = static_cast<SHORT>(nFormal - 1);
    else if (id >= 0 && id < f->cParams && id != retval)
      target = static_cast<SHORT>(id);
    if (target < 0 || frame.given[target]) {
      if (argErr) *argErr = k;
      return DISP_E_PARAMNOTFOUND;
    }
    frame.given[target] = &params->rgvarg[k];
    frame.position[target] = k;
  }
  UINT positional = params->cArgs - params->cNamedArgs;
  for (UINT i = 0; i < positional; ++i) {
    UINT pos = params->cArgs - 1 - i;
    SHORT target = static_cast<SHORT>(i);
    if (frame.given[target]) {
      if (argErr) *argErr = pos;
      return DISP_E_PARAMNOTFOUND;
    }
    frame.given[target] = &params->rgvarg[pos];
    frame.position[target] = pos;
  }

  VARIANT* args = frame.args;
  VARIANT* temps = frame.temps;
  for (SHORT i = 0; i < f->cParams; ++i) {
    const CvParamDesc& p = f->params[i];
    ParamKind k = Classify(lib, p.type);
    if (k.vt == VT_EMPTY) return DISP_E_BADVARTYPE;
    if (i == retval) {
      SetZero(&frame.ret, k.isVariant ? static_cast<VARTYPE>(VT_EMPTY) : k.vt);
      args[i].vt = static_cast<VARTYPE>(VT_BYREF | k.vt);
      args[i].byref = k.isVariant ? static_cast<void*>(&frame.ret)
                                  : (k.vt == VT_DECIMAL ? static_cast<void*>(&frame.ret.decVal)
                                                        : static_cast<void*>(&frame.ret.llVal));
      continue;
    }
    VARIANTARG* a = frame.given[i];
    bool absent = !a || (a->vt == VT_ERROR && a->scode == DISP_E_PARAMNOTFOUND && !k.isVariant);
    HRESULT hr;
    if (absent) {
      if (!(p.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT))) return DISP_E_PARAMNOTOPTIONAL;
      hr = BindMissing(k, p, &args[i], &temps[i]);
      if (FAILED(hr)) return hr;
      continue;
    }
    hr = k.byRef ? BindReference(k, p.flags, a, &args[i], &temps[i]) : BindValue(k, a, &args[i], &temps[i]);
    if (FAILED(hr)) {
      if (argErr) *argErr = frame.position[i];
      return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
    }
  }

  VARIANT plain;
  plain.vt = VT_EMPTY;
  HRESULT hr = f->invoke(instance, args, &plain);
  if (FAILED(hr)) {
    FillException(excepinfo, hr);
    return DISP_E_EXCEPTION;
  }
  if (retval >= 0) {
    if (Classify(lib, f->params[retval].type).vt == VT_DECIMAL) frame.ret.vt = VT_DECIMAL;
    FinishResult(result, &frame.ret, &plain);
  } else {
    FinishResult(result, &plain, nullptr);
  }
  return S_OK;
}

}  // namespace

namespace cvti {

HRESULT ExceptionFrom(HRESULT failure, EXCEPINFO* excepinfo) {
  FillException(excepinfo, failure);
  return DISP_E_EXCEPTION;
}

HRESULT Invoke(const CvTypeLibTable* lib, const CvFuncDesc* f, int kinds, void* instance, DISPPARAMS* params,
               VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr) {
  if (!f || !f->invoke) return DISP_E_MEMBERNOTFOUND;
  if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
      (params->cNamedArgs && !params->rgdispidNamedArgs))
    return E_INVALIDARG;
  if (f->cParams > kMaxParams) return DISP_E_BADPARAMCOUNT;

  // The caller supplies every declared parameter but the retval, which the compiler keeps last.
  SHORT retval = (f->cParams > 0 && (f->params[f->cParams - 1].flags & PARAMFLAG_FRETVAL)) ? f->cParams - 1 : -1;
  SHORT nFormal = retval >= 0 ? retval : f->cParams;
  if (params->cArgs > static_cast<UINT>(nFormal)) return DISP_E_BADPARAMCOUNT;
  return InvokeGeneral(lib, f, kinds, retval, nFormal, instance, params, result, excepinfo, argErr);
}

}  // namespace cvti
