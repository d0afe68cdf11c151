// The settings of workflow configuration objects as their operations read and write them: one property of the
// wrapper's own property set by string id, after the out pointer test and the binding test. part is the bound
// wrapper; notBound its "not initialized" error, raised unless it is bound to a section and an object.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

// Readers: a null out pointer raises E_INVALIDARG; the out value is cleared (0, false, null) before anything else.
HRESULT KsGetPartString(CKSEDMBase& part, HRESULT notBound, UINT nameId, BSTR* text);
HRESULT KsGetPartLong(CKSEDMBase& part, HRESULT notBound, UINT nameId, LONG* value);
HRESULT KsGetPartBool(CKSEDMBase& part, HRESULT notBound, UINT nameId, VARIANT_BOOL* value);
// Writers: a null text is written as "", a boolean as VARIANT_TRUE or VARIANT_FALSE.
HRESULT KsPutPartString(CKSEDMBase& part, HRESULT notBound, UINT nameId, BSTR text);
HRESULT KsPutPartLong(CKSEDMBase& part, HRESULT notBound, UINT nameId, LONG value);
HRESULT KsPutPartBool(CKSEDMBase& part, HRESULT notBound, UINT nameId, VARIANT_BOOL value);

}  // namespace edm
