// The IDs at the other end of an object's links of one link class, read whole before any of them is changed.
#pragma once

#include <objsrv/KsomObject.h>

#include <vector>

class CKSError;

namespace edm {

// Appends to *ids the IDs of object's parents (parents true) or children over link, in the object layer's order.
// Failures are taken over on error from the object or its link enumerator.
HRESULT KsLinkedIds(CKSError& error, IKSObject* object, REFGUID link, bool parents, std::vector<GUID>* ids);

}  // namespace edm
