// The arrays clients hand the model in VARIANTs: the SAFEARRAY a VARIANT carries, its shape and its data.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

namespace edm {

// The array of value (VT_ARRAY of any element type; a by-reference array followed once) in *array (not counted:
// value keeps it), the element count of its last dimension in *count, the number of dimensions in *dimensions (may
// be null) and, when data is given, the locked data: the caller unlocks it with SafeArrayUnaccessData. E_INVALIDARG
// raised for a null value or one without array, E_POINTER for a null array or count; the array's own failures are
// raised with their code. error may be null (failures only returned).
HRESULT KsGetSafeArray(CKSError* error, const VARIANT* value, SAFEARRAY** array, LONG* count, UINT* dimensions,
                       void** data);

}  // namespace edm
