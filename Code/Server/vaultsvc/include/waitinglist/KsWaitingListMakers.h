// The waiting-list room's makers: a document's waiting lists for the other rooms and the server, handed out through
// their interfaces (the class stays the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <vaultsvc/KsWaitingList.h>

struct IKSObject;

class CKSError;

namespace edm {

// Makes newObject (a new object of class "KSWaitingList") the waiting list of owner (a persistent object, the
// document it will be linked below): named name (null or empty: a generated name), unique among owner's lists, and
// stamped with its creation time and creator. Not linked: the caller links it below owner. A failure is copied
// into creator and returned.
HRESULT KsMakeWaitingList(CKSError& creator, IUnknown* module, IUnknown* newObject, IKSObject* owner,
                          const OLECHAR* name, IKSWaitingList** out);
// The class factory's creation: an unbound list asked for iid; never aggregated.
HRESULT KsCreateWaitingListInstance(IUnknown* outer, REFIID iid, void** out);

}  // namespace edm
