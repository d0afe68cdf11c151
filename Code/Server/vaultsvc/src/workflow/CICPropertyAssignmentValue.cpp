// The value of a property assignment: kept as text, typed on reading by the assigned definition's type code.
#include "CICPropertyAssignment.h"

#include "KsWorkflowIds.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <string_view>

namespace edm {

namespace {

// The VARIANT type a value of the property type code is handed out as; VT_EMPTY for a code without one.
VARTYPE VarTypeOfPropertyType(LONG type) {
  switch (type) {
    case 1:
    case 11: return VT_BSTR;
    case 2: return VT_UI1;
    case 3: return VT_I2;
    case 4: return VT_I4;
    case 5: return VT_R4;
    case 6: return VT_R8;
    case 7: return VT_BOOL;
    case 8: return VT_DATE;
    case 9: return VT_CY;
    default: return VT_EMPTY;
  }
}

// A "%" followed later by another "%": a placeholder the workflow expands when it applies the value.
bool HoldsPlaceholder(std::u16string_view text) {
  const size_t first = text.find(u'%');
  return first != std::u16string_view::npos && text.find(u'%', first + 1) != std::u16string_view::npos;
}

}  // namespace

HRESULT CICPropertyAssignment::get_Value(VARIANT* value) {
  if (!value) return Error().Raise(E_POINTER);
  VariantInit(value);
  if (!Bound()) return NotBound();
  VariantValue stored;
  HRESULT hr = GetProperty(kIdsValueProperty, stored.Ptr());
  if (FAILED(hr)) return hr;
  if (stored.Type() != VT_BSTR) {
    value->vt = VT_NULL;
    return S_OK;
  }
  const BSTR text = stored.Get().bstrVal;
  const std::u16string_view view(text ? text : u"", text ? SysStringLen(text) : 0);
  if (HoldsPlaceholder(view)) return Error().TakeOverFailure(VariantCopy(value, &stored.Get()), nullptr);

  ComPtr<DKSPropertyDef2> def;
  hr = get_PropertyDef(&def);
  if (FAILED(hr)) return hr;
  LONG type = 0;
  hr = def->get_Type(&type);
  if (FAILED(hr)) return Error().TakeOver(hr, def.Get());
  const VARTYPE vt = VarTypeOfPropertyType(type);
  if (vt == VT_EMPTY) return Error().Raise(DISP_E_BADVARTYPE);
  const USHORT flags = vt == VT_DATE ? VARIANT_NOUSEROVERRIDE : 0;
  hr = VariantChangeType(value, &stored.Get(), flags, vt);
  if (FAILED(hr)) {
    VariantInit(value);
    return Error().Raise(hr);
  }
  return S_OK;
}

HRESULT CICPropertyAssignment::SetAssignment(IDispatch* def, VARIANT* value) {
  if (!Bound()) return NotBound();
  HRESULT hr = SetPropertyDef(def);
  if (FAILED(hr)) return hr;
  return StoreValue(value);
}

HRESULT CICPropertyAssignment::StoreValue(const VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  const VARIANT* source = value;
  if (source->vt == (VT_VARIANT | VT_BYREF) && source->pvarVal) source = source->pvarVal;
  if (source->vt == VT_EMPTY || source->vt == VT_NULL) return ClearProperty(kIdsValueProperty);
  VariantValue text;
  const USHORT flags = (source->vt & VT_TYPEMASK) == VT_DATE ? VARIANT_NOUSEROVERRIDE : 0;
  HRESULT hr = VariantChangeType(text.Ptr(), source, flags, VT_BSTR);
  if (FAILED(hr)) return Error().Raise(hr);
  return PutProperty(kIdsValueProperty, &text.Get());
}

}  // namespace edm
