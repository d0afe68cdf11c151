// Engine locks on the persistent objects behind model objects, taken while a model operation changes several of
// them. Failures are raised on the wrapper's error object (a null wrapper: only returned).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

class CKSEDMBase;

// Locks / unlocks the persistent object that model wraps. An object already in that state counts as success
// (the engine's answer is cleared); other failures are taken over from the object.
HRESULT KsLockPersistentObjectOf(CKSEDMBase* wrapper, IUnknown* model);
HRESULT KsUnlockPersistentObjectOf(CKSEDMBase* wrapper, IUnknown* model);

}  // namespace edm
