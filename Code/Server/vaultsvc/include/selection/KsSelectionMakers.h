// The selection room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <vaultsvc/KsSelection.h>

struct IKSSection;

class CKSError;

namespace edm {

// A new configuration object bound to newObject and named below environment, as the environment's maker of its
// configuration objects (edm/KsModelCreation.h).
HRESULT KsMakeStoredPropertyDefCollection(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                          IUnknown* environment, const OLECHAR* name, IDispatch** out);
// An unbound stored column collection of module, its one reference to the caller. E_POINTER, E_OUTOFMEMORY.
HRESULT KsCreateStoredPropertyDefCollection(IUnknown* module, IUnknown** out);
// A new selection wrapper bound to newObject and given names free among the current user's selections of owner
// (owner's persistent object). Not linked below the owner. A failure is copied into creator and returned.
HRESULT KsMakeSelection(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner, IKSSelection** out);
// The section user's selection link (the base link with the user's name folded in).
HRESULT KsSelectionUserLink(CKSError& error, IKSSection* section, GUID* link);

}  // namespace edm
