// The value of a property assignment: kept as text, typed on reading by the assigned definition's type code.
#include "CICPropertyAssignment.h"

#include "KsStoredValues.h"
#include "KsWorkflowIds.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

namespace edm {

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
  if (KsHoldsPlaceholder(stored.Get().bstrVal)) {
    hr = VariantCopy(value, &stored.Get());
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  }
  // Unlike a property filter's, an assignment's value has no meaning without its property.
  ComPtr<DKSPropertyDef2> def;
  hr = get_PropertyDef(&def);
  if (FAILED(hr)) return hr;
  LONG type = 0;
  hr = def->get_Type(&type);
  if (FAILED(hr)) return Error().TakeOver(hr, def.Get());
  hr = KsStoredTextToValue(stored.Get(), type, value);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CICPropertyAssignment::SetAssignment(IDispatch* def, VARIANT* value) {
  if (!Bound()) return NotBound();
  HRESULT hr = SetPropertyDef(def);
  if (FAILED(hr)) return hr;
  return StoreValue(value);
}

HRESULT CICPropertyAssignment::StoreValue(const VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  VariantValue text;
  HRESULT hr = KsValueToStoredText(value, text.Ptr());
  if (FAILED(hr)) return Error().Raise(hr);
  return PutProperty(kIdsValueProperty, &text.Get());
}

}  // namespace edm
