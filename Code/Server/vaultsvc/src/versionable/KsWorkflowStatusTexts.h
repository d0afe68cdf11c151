// The names of the fixed document workflow's statuses and actions as users read them.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

namespace edm {

// The state name (stateName) or action name of the status code into *text; fromStatus picks the action names
// that depend on the status left, workingCopy the state name of a quick change made as a working copy.
// The texts come with the vault environment's workflow texts; until then E_NOTIMPL is raised.
HRESULT KsGetWorkflowStatusText(CKSError& error, LONG code, BOOL stateName, LONG fromStatus, BSTR* text,
                                BOOL workingCopy);

}  // namespace edm
