// The joined "<internal name>:<text>" form that names an object's entries in the object layer.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IUnknown;

// "<internal name>:<text>" of object (a persistent object, asked through IInternalKSObject2) into *out (owned by
// the caller). Failures are raised on error: E_POINTER for a null object, text or out pointer; E_UNEXPECTED when
// the result would exceed 513 characters; the object's failure is taken over.
HRESULT KsJoinInternalName(CKSError& error, IUnknown* object, const OLECHAR* text, BSTR* out);
