// Texts of the vault server by string id as the model classes show them to users: from the language library chosen
// at start-up when it has the id, else from the program's own language-neutral table.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

namespace edm {

// The text of id (at most 511 characters) as a new BSTR in *out. E_POINTER raised for a null out pointer,
// E_UNEXPECTED when neither has the id, E_OUTOFMEMORY.
HRESULT KsLoadEdmString(CKSError& error, UINT id, BSTR* out);

}  // namespace edm
