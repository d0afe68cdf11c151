// Values that the workflow and filter objects keep as text, so that one property serves every property type: the
// text is typed when read, by the data type code of the linked property definition. A text holding a "%"
// followed later by another "%" is a placeholder (such as "%CURRENTUSER%") that is expanded where the value is
// used, so it is never converted.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

// The VARIANT type a value of the property type code reads as; VT_EMPTY for a code without values.
VARTYPE KsVarTypeOfPropertyType(LONG type);
// Whether text holds a placeholder. A null text holds none.
bool KsHoldsPlaceholder(BSTR text);
// value as the text it is stored as (*text VT_BSTR), dates without the user's locale overrides; VT_EMPTY and VT_NULL
// (also by reference) give VT_NULL. The conversion's failure is returned.
HRESULT KsValueToStoredText(const VARIANT* value, VARIANT* text);
// The stored text typed as the property type code says (*value VT_EMPTY on failure): DISP_E_BADVARTYPE for a code
// without values, else the conversion's failure.
HRESULT KsStoredTextToValue(const VARIANT& text, LONG type, VARIANT* value);

}  // namespace edm
