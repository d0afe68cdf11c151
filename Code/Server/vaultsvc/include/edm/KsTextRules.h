// Text tests the model classes share: dynamic placeholders in filter and default values, and names in "*"-joined
// lists. Failures are raised on error when one is given (null: only returned).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string_view>

class CKSError;

namespace edm {

// The dynamic placeholders, in the order they are matched at a '%'.
enum class KsDynamicPlaceholder { None = -1, User, DateTime, RealDateTime, Date };

// The placeholder that begins at the earliest '%' of text where one begins (case ignored), with its position and
// length; None when text holds none.
KsDynamicPlaceholder KsFindDynamicPlaceholder(std::u16string_view text, size_t* at, size_t* length);

// Whether text holds one of "%CURRENTUSER%", "%CURRENTDATETIME%", "%CURRENTREALDATETIME%", "%CURRENTDATE%" (case
// ignored). A null text holds none. E_POINTER raised for a null out pointer.
HRESULT KsHasDynamicPlaceholder(CKSError* error, const OLECHAR* text, BOOL* found);

// Whether name equals (case ignored) one of the pieces of list split at "*" (empty pieces skipped); *several (may
// be null) tells whether the list has a second piece. E_POINTER raised for a null found, E_INVALIDARG for a null
// name or list.
HRESULT KsIsNameInList(CKSError* error, const OLECHAR* name, const OLECHAR* list, BOOL* found, BOOL* several);

// "<internal name of object>:<text>" (object a persistent object) into *out. E_POINTER raised for a null object,
// text or out pointer, E_UNEXPECTED for a result longer than 513 characters; the object's failure is taken over.
HRESULT KsJoinInternalName(CKSError* error, IUnknown* object, const OLECHAR* text, BSTR* out);

}  // namespace edm
