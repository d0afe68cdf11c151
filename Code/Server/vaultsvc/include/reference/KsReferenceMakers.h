// The reference room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <vaultsvc/KsReference.h>

class CKSError;

namespace edm {

// A new configuration object bound to newObject and named below environment, as the environment's maker of its
// configuration objects (edm/KsModelCreation.h).
HRESULT KsMakeDocRefType(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                         const OLECHAR* name, IDispatch** out);
// The class factory's creation: an unbound reference type asked for iid; never aggregated.
HRESULT KsCreateDocRefTypeInstance(IUnknown* outer, REFIID iid, void** out);
// Gives type (this server's own model object, as the makers above and the reference lists hand out) the kind of a
// system reference type, which only the model itself gives.
HRESULT KsSetTypeOfDocRefType(IKSDocRefType5* type, LONG kind);

}  // namespace edm
