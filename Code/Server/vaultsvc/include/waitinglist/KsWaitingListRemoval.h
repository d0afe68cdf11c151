// Taking a document that leaves the folder tree off the waiting list that holds it. The removal is the list's own
// (its documents renumbered, its owner's count written), done in privileged mode: the document goes whether or
// not the caller may change the list.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IKSObject;

namespace edm {

class CKSEDMBase;

// Takes document (a persistent object) off the waiting list that holds it; S_OK and nothing changed when none
// does. Failures are reported on caller's error object.
HRESULT KsRemoveFromWaitingList(CKSEDMBase& caller, IKSObject* document);

}  // namespace edm
