// The multi-context room's makers: the results of searches across the contexts of a vault, handed out through
// their interface (the class stays the room's own). Threads: the repository's apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <vaultsvc/KsTransient.h>

namespace edm {

class CKSEDMBase;

// A result over the repository's section for query (a stored or transient search query) with the contexts the
// display-name criterion (contextName with the engine operator nameOp; null or empty: none) and allContexts select;
// columns (may be null) and columnFlags go to every document table. One reference to the caller. E_POINTER,
// E_INVALIDARG for a null query, E_OUTOFMEMORY; raised on the repository's error object.
HRESULT KsMakeSectionQueryResult(CKSEDMBase& repository, IUnknown* query, const OLECHAR* contextName, LONG nameOp,
                                 bool allContexts, IUnknown* columns, LONG columnFlags,
                                 IKSMultiContextQueryResult2** out);
// As KsMakeSectionQueryResult with every context of the vault selected.
HRESULT KsMakeRepositoryQueryResult(CKSEDMBase& repository, IUnknown* query, IUnknown* columns, LONG columnFlags,
                                    IKSMultiContextQueryResult2** out);

}  // namespace edm
