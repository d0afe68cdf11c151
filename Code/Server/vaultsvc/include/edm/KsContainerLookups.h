// The documents a folder holds, as an object query of the folder's section: the folder's own, or those of its
// whole sub-tree, optionally with the parts those documents hold.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>

namespace edm {

class CKSEDMBase;

// The objects below folder (a persistent object) over documentLink; with recursive, those below the folder and
// below every folder reached from it over folderLink in any number of steps. With hybridPartLink (may be null),
// united with what those documents reach over it. allContexts steps over links of every context level; otherwise
// the folder's section restricts each step to its context path. E_POINTER for a null out pointer, E_INVALIDARG
// for a null folder, folder link or document link; the object layer's failures taken over. Failures are raised
// on wrapper's error object (only returned without a wrapper).
HRESULT KsLookupInContainer(CKSEDMBase* wrapper, IKSObject* folder, bool recursive, bool allContexts,
                            const GUID* folderLink, const GUID* documentLink, const GUID* hybridPartLink,
                            IKSObjectQuery** result);

}  // namespace edm
