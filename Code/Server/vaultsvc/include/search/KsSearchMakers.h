// The search room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

class CKSError;

namespace edm {

// A new configuration object bound to newObject and named below environment, as the environment's maker of its
// configuration objects (edm/KsModelCreation.h).
HRESULT KsMakeReport(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                     const OLECHAR* name, IDispatch** out);
HRESULT KsMakeNavigationView(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                             const OLECHAR* name, IDispatch** out);
HRESULT KsMakeStoredSearchQuery(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                const OLECHAR* name, IDispatch** out);
HRESULT KsMakeGlobalSearchQuery(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                const OLECHAR* name, IDispatch** out);
HRESULT KsMakeStoredFolderSearchQuery(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                      const OLECHAR* name, IDispatch** out);
// An unbound navigation view of module (may be null), its one reference to the caller. E_POINTER, E_OUTOFMEMORY.
HRESULT KsCreateNavigationView(IUnknown* module, IUnknown** out);

}  // namespace edm
