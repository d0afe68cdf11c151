// The contract of a document type's numbering script: a Function "IncreaseVersionNumber" with one parameter, the
// document's versionable object, that returns the new revision number. The document type checks a script when it
// is set; the versionable part runs it to number a revision. Each call uses a new evaluator (CKSVBScript) made for
// module; its failures (script errors with their line and column included) land on the caller's error object.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

namespace edm {

// The name of the numbering function.
extern const char16_t kKsNumberingFunction[];

// S_OK when code loads and defines the numbering function as the contract says.
HRESULT KsCheckNumberingScript(CKSError& error, IUnknown* module, BSTR code);
// Runs the numbering function of code on versionable; the new revision number in *revision (cleared first).
// E_POINTER for a null revision or versionable.
HRESULT KsRunNumberingScript(CKSError& error, IUnknown* module, BSTR code, IDispatch* versionable,
                             VARIANT* revision);

}  // namespace edm
