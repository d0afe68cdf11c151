// The project folders that refer to a workflow configuration object through one of their items: the folders
// standing in a project workflow state ("__WORKFLOW_STATE"), the projects of a project definition
// ("__WORKFLOW_PROJECT"). Both items hold the braced ID text of the object.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObjectQuery.h>

namespace edm {

inline constexpr OLECHAR kKsWorkflowStateItem[] = u"__WORKFLOW_STATE";
inline constexpr OLECHAR kKsWorkflowProjectItem[] = u"__WORKFLOW_PROJECT";

// The folders (objects held in a folder over the folder-containment link) whose item holds the ID text of object
// (any face), as an object query of wrapper's section. Failures are raised on wrapper's error object.
HRESULT KsQueryFoldersHolding(CKSEDMBase& wrapper, const OLECHAR* item, IUnknown* object, IKSObjectQuery** query);

}  // namespace edm
