// Text tests the model classes share: dynamic placeholders in filter and default values, and names in "*"-joined
// lists. Failures are raised on error when one is given (null: only returned).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

namespace edm {

// Whether text holds one of "%CURRENTUSER%", "%CURRENTDATETIME%", "%CURRENTREALDATETIME%", "%CURRENTDATE%" (case
// ignored). A null text holds none. E_POINTER raised for a null out pointer.
HRESULT KsHasDynamicPlaceholder(CKSError* error, const OLECHAR* text, BOOL* found);

// Whether name equals (case ignored) one of the pieces of list split at "*" (empty pieces skipped); *several (may
// be null) tells whether the list has a second piece. E_POINTER raised for a null found, E_INVALIDARG for a null
// name or list.
HRESULT KsIsNameInList(CKSError* error, const OLECHAR* name, const OLECHAR* list, BOOL* found, BOOL* several);

}  // namespace edm
