#pragma once
// The security faces every model object shows of its stored object: its descriptor and the caller's rights on it.

#include <Com/OleAuto.h>

class CKSError;

namespace edm {

// The stored object's security descriptor into *data (the caller's), or the one data holds written to it, or the
// caller's access mask on it into *rights. The object's failure (or its want of a security face) taken over into
// error; the caller has checked its arguments and that it is bound.
HRESULT KsReadSecurityData(CKSError& error, IUnknown* object, VARIANT* data);
HRESULT KsWriteSecurityData(CKSError& error, IUnknown* object, VARIANT* data);
HRESULT KsReadAccessRights(CKSError& error, IUnknown* object, LONG* rights);
// S_OK when the caller holds the edit right on the stored object; else E_ACCESSDENIED raised on error.
HRESULT KsCheckEditRight(CKSError& error, IUnknown* object);

}  // namespace edm
