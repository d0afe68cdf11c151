// Taking back an object that the caller's transaction made moments ago when a later step of its making failed.
#pragma once

#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

namespace edm {

// Removes object (made in section's transaction, not wanted after all) so that the transaction goes on and commits
// without it. The object never existed outside this transaction, so it is removed with the section's own rights:
// an account that may make an object but holds less than every right on it (and so may not destroy one) keeps a
// transaction it can go on with. Only when even that fails is the transaction marked (Abort), so that it cannot
// commit the object. The thread's error information, the caller's failure, is what it was.
void KsDiscardNewObject(IKSInternalSection* section, IKSObject* object);

}  // namespace edm
