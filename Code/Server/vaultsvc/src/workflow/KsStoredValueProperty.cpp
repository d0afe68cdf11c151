#include "KsStoredValueProperty.h"

#include "workflow/KsStoredValues.h"

#include <Com/VariantValue.h>

namespace edm {

HRESULT KsReadStoredText(CKSEDMBase& wrapper, UINT nameId, VARIANT* stored, VARIANT* value) {
  HRESULT hr = wrapper.GetProperty(nameId, stored);
  if (FAILED(hr)) return hr;
  if (stored->vt == VT_BSTR) return S_OK;
  value->vt = VT_NULL;
  return S_FALSE;
}

HRESULT KsTypeStoredText(CKSEDMBase& wrapper, DKSPropertyDef2* def, const VARIANT& stored, VARIANT* value) {
  LONG type = 0;
  HRESULT hr = def->get_Type(&type);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, def);
  hr = KsStoredTextToValue(stored, type, value);
  return FAILED(hr) ? wrapper.Error().Raise(hr) : S_OK;
}

HRESULT KsWriteStoredValue(CKSEDMBase& wrapper, UINT nameId, const VARIANT* value) {
  VariantValue text;
  HRESULT hr = KsValueToStoredText(value, text.Ptr());
  if (FAILED(hr)) return wrapper.Error().Raise(hr);
  return wrapper.PutProperty(nameId, &text.Get());
}

}  // namespace edm
