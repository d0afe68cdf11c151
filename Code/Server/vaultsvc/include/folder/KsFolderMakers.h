// The folder room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <vaultsvc/KsFolderType.h>

class CKSError;

namespace edm {

// A new configuration object bound to newObject and named below environment, as the environment's maker of its
// configuration objects (edm/KsModelCreation.h).
HRESULT KsMakeFolderType(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                         const OLECHAR* name, IDispatch** out);
HRESULT KsMakeExtensionMapping(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                               const OLECHAR* name, IDispatch** out);
// An unbound folder type of module, its one reference to the caller. E_POINTER, E_OUTOFMEMORY.
HRESULT KsCreateFolderTypeObject(IUnknown* module, IKSFolderType** out);
// The class factories' creations: an unbound folder type or extension mapping asked for iid; never aggregated.
HRESULT KsCreateFolderTypeInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT KsCreateExtensionMappingInstance(IUnknown* outer, REFIID iid, void** out);

}  // namespace edm
