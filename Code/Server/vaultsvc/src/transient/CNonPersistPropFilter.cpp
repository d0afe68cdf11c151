#include "CNonPersistPropFilter.h"

#include "workflow/KsWorkflowMakers.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomSchema.h>

#include <new>

namespace edm {

namespace {

constexpr OLECHAR kOperator[] = u"NPSPropertyFilter._Operator";
constexpr OLECHAR kValue[] = u"NPSPropertyFilter._Value";
// A property type without values a filter could compare with.
constexpr LONG kUnfilterableType = 10;

// The types a value is kept as it is.
bool KeptAsIs(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_BOOL: case VT_ARRAY | VT_UI1: case VT_BYREF | VT_ARRAY | VT_UI1:
      return true;
    default:
      return false;
  }
}

}  // namespace

CNonPersistPropFilter::CNonPersistPropFilter(IUnknown* section, IUnknown* module)
    : CKSNonPersistBase(nullptr, section, module) {
  InitNonPersistClass(IID_IKSPropertyFilter, static_cast<IKSPropertyFilter*>(this));
}

HRESULT CNonPersistPropFilter::CreateInstanceDirect(CKSError& error, IUnknown* section, IUnknown* module,
                                                    const OLECHAR* name, IUnknown** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CNonPersistPropFilter> made;
  made.Attach(new (std::nothrow) CNonPersistPropFilter(section, module));
  if (!made) return error.Raise(E_OUTOFMEMORY);
  if (name && *name) {
    HRESULT hr = made->Name(name);
    if (FAILED(hr)) {
      error.AssignFrom(made->Error());
      error.Publish();
      return hr;
    }
  }
  *out = static_cast<IKSPropertyFilter*>(made.Detach());
  return S_OK;
}

HRESULT CNonPersistPropFilter::Name(const OLECHAR* name) {
  HRESULT hr = PutText(kKsNonPersistInternalName, name);
  if (FAILED(hr)) return Error().Raise(hr);
  BStr display(name);
  return put_DisplayName(display.Get());
}

void* CNonPersistPropFilter::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSPropertyFilter) {
    return static_cast<IKSPropertyFilter*>(this);
  }
  return CKSNonPersistBase::GetInterface(iid);
}

HRESULT CNonPersistPropFilter::get_PropertyDef(DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_POINTER);
  *def = nullptr;
  // No definition is no failure here: nothing is left on the thread for a caller to mistake for one.
  if (!definition_) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  ComPtr<DKSPropertyDef2> held = definition_;
  *def = held.Detach();
  return S_OK;
}

HRESULT CNonPersistPropFilter::putref_PropertyDef(IDispatch* def) {
  ComPtr<DKSPropertyDef2> given;
  if (def) {
    HRESULT hr = Error().Ask(def, IID_DKSPropertyDef2, given.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    LONG type = 0;
    if (SUCCEEDED(given->get_Type(&type)) && type == kUnfilterableType) return Error().Raise(DISP_E_BADVARTYPE);
    Error().ClearErrorInfo();  // a type that cannot be read does not refuse the definition
  }
  definition_ = given;
  return S_OK;
}

HRESULT CNonPersistPropFilter::get_Operator(LONG* code) {
  if (!code) return Error().Raise(E_POINTER);
  HRESULT hr = GetLong(kOperator, code);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistPropFilter::put_Operator(LONG code) {
  if (!KsIsValidPropertyFilterOperator(code)) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutLong(kOperator, code);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CNonPersistPropFilter::get_Value(VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VariantInit(value);
  HRESULT hr = GetValue(kValue, value);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CNonPersistPropFilter::put_Value(VARIANT value) {
  VariantValue kept;
  HRESULT hr = S_OK;
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
    kept.Ptr()->vt = VT_NULL;
  } else if (KeptAsIs(value.vt)) {
    // A by-reference array is copied out: the bag never keeps a pointer into the caller's memory.
    hr = VariantCopyInd(kept.Ptr(), &value);
  } else {
    hr = VariantChangeType(kept.Ptr(), &value, 0, VT_BSTR);
  }
  if (SUCCEEDED(hr)) hr = PutValue(kValue, kept.Get());
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

}  // namespace edm
