// The transient room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

class CKSError;

namespace edm {

// A new unsaved search query (or folder search query) of section and module, its one reference to the caller as
// IUnknown. E_POINTER, E_OUTOFMEMORY, raised on error.
HRESULT KsCreateTransientSearchQuery(CKSError& error, IUnknown* section, IUnknown* module, IUnknown** out);
HRESULT KsCreateTransientFolderSearchQuery(CKSError& error, IUnknown* section, IUnknown* module, IUnknown** out);

}  // namespace edm
