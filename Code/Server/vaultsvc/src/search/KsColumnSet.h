// The column set of a search configuration object (a search query's result columns, a navigation view's
// columns): a stored property-definition collection, the owner's unique child over a link class of its own,
// made by the vault's environment the first time it is asked for.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

class CKSEDMBase;

// The collection's model object (interface of stored property-definition collections) into *collection; made by
// the environment and linked below owner's bound object over link when there is none. E_POINTER raised for a null
// out pointer, E_UNEXPECTED while owner is unbound; the environment's and object layer's failures taken over
// (E_NOTIMPL while the environment cannot make the collection).
HRESULT KsColumnSet(CKSEDMBase& owner, REFGUID link, IDispatch** collection);

}  // namespace edm
