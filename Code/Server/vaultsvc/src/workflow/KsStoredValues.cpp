#include "workflow/KsStoredValues.h"

#include <Com/OleAuto.h>

#include <string_view>

namespace edm {

VARTYPE KsVarTypeOfPropertyType(LONG type) {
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

bool KsHoldsPlaceholder(BSTR text) {
  if (!text) return false;
  const std::u16string_view view(text, SysStringLen(text));
  const size_t first = view.find(u'%');
  return first != std::u16string_view::npos && view.find(u'%', first + 1) != std::u16string_view::npos;
}

HRESULT KsValueToStoredText(const VARIANT* value, VARIANT* text) {
  if (!value || !text) return E_POINTER;
  VariantInit(text);
  const VARIANT* source = value;
  if (source->vt == (VT_VARIANT | VT_BYREF) && source->pvarVal) source = source->pvarVal;
  if (source->vt == VT_EMPTY || source->vt == VT_NULL) {
    text->vt = VT_NULL;
    return S_OK;
  }
  const USHORT flags = (source->vt & VT_TYPEMASK) == VT_DATE ? VARIANT_NOUSEROVERRIDE : 0;
  HRESULT hr = VariantChangeType(text, source, flags, VT_BSTR);
  if (FAILED(hr)) VariantInit(text);
  return hr;
}

HRESULT KsStoredTextToValue(const VARIANT& text, LONG type, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  const VARTYPE vt = KsVarTypeOfPropertyType(type);
  if (vt == VT_EMPTY) return DISP_E_BADVARTYPE;
  HRESULT hr = VariantChangeType(value, &text, vt == VT_DATE ? VARIANT_NOUSEROVERRIDE : 0, vt);
  if (FAILED(hr)) VariantInit(value);
  return hr;
}

}  // namespace edm
