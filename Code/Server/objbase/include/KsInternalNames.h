// The internal name of a persistent object, read for the object layer's and the vault server's wrapper bases
// alike (each joins it to its own prefix).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

// The internal name of object into *name (may be null when the object has none; owned by the caller). object is
// asked for face, an interface of the persistent object that derives from IKSObject (the object layer asks for
// its internal face, the vault server for IKSObject). E_POINTER raised for a null object or out pointer; the
// object's failures are taken over.
HRESULT KsReadInternalName(CKSError& error, IUnknown* object, REFIID face, BSTR* name);
