// The texts of the fixed document workflow: each status is one bit of a 32-bit mask (1, 2, 4 .. 2048), with a
// state name ("Released") and the name of the action that leads into it ("Release"). The environment lists them,
// and the document workflow and the versionable part name states and actions by them.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

namespace edm {

// The twelve status codes, in ascending order.
inline constexpr ULONG kWorkflowStatusCodes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};

// The state name (state true) or action name of code into *out (a new BSTR). An action name depends on the status
// it starts from: "Unretire" for Released from Retired (2048), "Forward" for Under Change from Under Change and for
// In Review from In Review. A state name of Quick Change (512) with workingCopy is "Working Copy". E_INVALIDARG
// raised on error for any other code and for the action of Unchanged (1024), which has none; E_POINTER for a null
// out pointer.
HRESULT KsGetWorkflowStatusText(CKSError& error, ULONG code, bool state, ULONG fromStatus, BSTR* out,
                                bool workingCopy = false);

}  // namespace edm
