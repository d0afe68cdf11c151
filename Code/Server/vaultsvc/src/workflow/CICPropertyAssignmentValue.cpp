// The value of a property assignment: kept as text, typed on reading by the assigned definition's type code.
#include "CICPropertyAssignment.h"

#include "KsStoredValueProperty.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsStoredValues.h"
#include "workflow/KsWorkflowIds.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

namespace edm {

HRESULT CICPropertyAssignment::get_Value(VARIANT* value) {
  if (!value) return Error().Raise(E_POINTER);
  VariantInit(value);
  if (!Bound()) return NotBound();
  VariantValue stored;
  HRESULT hr = KsReadStoredText(*this, kIdsValueProperty, stored.Ptr(), value);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;  // no text: VT_NULL
  if (KsHoldsPlaceholder(stored.Get().bstrVal)) {
    hr = VariantCopy(value, &stored.Get());
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  }
  // Unlike a property filter's, an assignment's value has no meaning without its property.
  ComPtr<DKSPropertyDef2> def;
  hr = get_PropertyDef(&def);
  if (FAILED(hr)) return hr;
  return KsTypeStoredText(*this, def.Get(), stored.Get(), value);
}

// An assignment is part of its workflow definition, the vault's configuration: changing it needs the right to change
// the configuration.
HRESULT CICPropertyAssignment::SetAssignment(IDispatch* def, VARIANT* value) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED); FAILED(checked)) {
    return checked;
  }
  HRESULT hr = SetPropertyDef(def);
  if (FAILED(hr)) return hr;
  return StoreValue(value);
}

HRESULT CICPropertyAssignment::StoreValue(const VARIANT* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  return KsWriteStoredValue(*this, kIdsValueProperty, value);
}

}  // namespace edm
