// The workflow room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <objsrv/KsomObjectQuery.h>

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

}  // namespace edm
