// Empty object queries of a section, made from the engine set behind a query or an object.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObjectQuery.h>

namespace edm {

class CKSEDMBase;

// A new, empty object query of section, made by the engine from the engine set of query (an object query of the
// same store); callers fill it with IDs or combine it with other queries of the section. E_POINTER raised for a
// null out pointer, E_INVALIDARG for a null section or query; the object layer's failures taken over. Failures
// are raised on wrapper's error object (only returned without a wrapper).
HRESULT KsResolveInSection(CKSEDMBase* wrapper, IUnknown* section, IUnknown* query, IKSObjectQuery** result);

// As KsResolveInSection, starting from object (a persistent object): the query that holds object alone gives the
// engine set. The empty query of the vault's root folder is how a search over a missing area yields nothing.
HRESULT KsResolveInSectionTwoSteps(CKSEDMBase* wrapper, IUnknown* section, IUnknown* object,
                                   IKSObjectQuery** result);

}  // namespace edm
