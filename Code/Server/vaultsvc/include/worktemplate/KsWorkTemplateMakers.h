// The work-area template room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <vaultsvc/KsWorkTemplate.h>

class CKSError;

namespace edm {

// A new configuration object bound to newObject and named below environment, as the environment's maker of its
// configuration objects (edm/KsModelCreation.h).
HRESULT KsMakeWorkPackageTemplate(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                  const OLECHAR* name, IDispatch** out);
// A template (or, with workAreaView, a work area's settings view) bound to object in the object's own section.
// A failure is copied into creator and returned.
HRESULT KsBindWorkPackageTemplate(CKSError& creator, IUnknown* module, IUnknown* object, bool workAreaView,
                                  IKSWorkPackageTemplate** out);
// A state or transition of a template bound to object in the object's own section. A failure is copied into creator
// and returned.
HRESULT KsBindWorkPackageState(CKSError& creator, IUnknown* module, IUnknown* object, IKSWorkPackageState** out);
HRESULT KsBindWorkPackageTransition(CKSError& creator, IUnknown* module, IUnknown* object,
                                    IKSWorkPackageTransition** out);

}  // namespace edm
