// The objects at the other end of an object's links of one link class: their IDs, read whole before any of them is
// changed, or the one object a link class allows.
#pragma once

#include <objsrv/KsomObject.h>

#include <vector>

class CKSError;

namespace edm {

// Appends to *ids the IDs of object's parents (parents true) or children over link, in the object layer's order.
// Failures are taken over on error from the object or its link enumerator.
HRESULT KsLinkedIds(CKSError& error, IKSObject* object, REFGUID link, bool parents, std::vector<GUID>* ids);

// The one object linked to object over link: its parent (parent true) or its child, counted, in *found. None gives
// null and S_FALSE; an object layer that answers success without an object gives E_UNEXPECTED. Failures are taken
// over on error from object.
HRESULT KsUniqueLinked(CKSError& error, IKSObject* object, REFGUID link, bool parent, IKSObject** found);

}  // namespace edm
