// The value property of a property filter or assignment, kept as text (see KsStoredValues.h): read, typed by the
// linked property definition, and written. Failures are raised on (or taken over onto) the wrapper's error object.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

// The text kept in wrapper's property nameId into *stored; S_FALSE with *value VT_NULL when it keeps none.
HRESULT KsReadStoredText(CKSEDMBase& wrapper, UINT nameId, VARIANT* stored, VARIANT* value);
// The stored text typed by def's type code into *value.
HRESULT KsTypeStoredText(CKSEDMBase& wrapper, DKSPropertyDef2* def, const VARIANT& stored, VARIANT* value);
// value kept as its text in wrapper's property nameId.
HRESULT KsWriteStoredValue(CKSEDMBase& wrapper, UINT nameId, const VARIANT* value);

}  // namespace edm
