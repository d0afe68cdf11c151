// The field-path room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <vaultsvc/KsFieldPath.h>

class CKSError;

namespace edm {

// An unbound field-path definition or level of module, its one reference to the caller. E_POINTER, E_OUTOFMEMORY.
HRESULT KsCreateFieldPathDefinition(IUnknown* module, IKSFieldPathDefinition3** out);
HRESULT KsCreateFieldPathLevel(IUnknown* module, IKSFieldPathLevel** out);
// A definition bound to newObject, named among environment's definitions (a taken name gives
// KSEDM_E_FIELDPATHDEFINITIONALREADYEXISTS), with a new complex lookup list of the same name as its mirror. The
// caller links newObject below environment. A failure is copied into creator.
HRESULT KsMakeFieldPathDefinition(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                  const OLECHAR* name, IKSFieldPathDefinition3** out);

}  // namespace edm
