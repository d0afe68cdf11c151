// The workflow room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsWorkflow.h>

class CKSError;

namespace edm {

class CKSEDMBase;

// A new configuration object bound to newObject and named below environment, as the environment's maker of its
// configuration objects (edm/KsModelCreation.h).
HRESULT KsMakeWorkflowDef(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                          const OLECHAR* name, IDispatch** out);
HRESULT KsMakeProjectDefinition(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                const OLECHAR* name, IDispatch** out);
// The project folders of definition (any face): those whose "__WORKFLOW_PROJECT" holds its ID text.
HRESULT KsQueryFoldersUsingProjectDefinition(CKSEDMBase& wrapper, IUnknown* definition, IKSObjectQuery** folders);
// A new property filter of owner: a new object of the class named by classId in owner's section, bound, named
// among owner's filters (a taken name gives KSEDM_E_PROPERTYFILTERALREADYEXISTS, no name a generated one) and
// linked below owner's bound object over linkClass as its last child (counted into *out, which the caller has
// cleared). Any failure is returned with the filter's object left unlinked.
HRESULT KsNewPropertyFilter(CKSEDMBase& owner, UINT classId, REFGUID linkClass, BSTR name, IKSPropertyFilter** out);
// Whether the operator code is one a property filter stores.
bool KsIsValidPropertyFilterOperator(LONG code);

}  // namespace edm
