// The tools library's progress object: an IKSProgress sink (IID {77CB6B09-B4AD-11D0-A75C-002018345407}) that turns
// the calls a vault server makes back into calls of a plain C callback, for callers that do not implement COM
// interfaces themselves (the console programs).
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

struct IKSProgress;

CV_BEGIN_EXPORTS

// Called on every SetPosition: user data, low (always 0), high (the last total, 0 before any), the position just
// reported. A non-zero answer asks the running operation to stop. It may run on any thread of the process.
using KsToolsProgressCallback = LONG (*)(void* userData, LONG low, LONG high, LONG position);

// Creates a progress object and stores its IKSProgress interface (one reference, the caller's) in *progress.
// callback may be null (SetPosition then answers 0). E_OUTOFMEMORY when the object cannot be had, E_POINTER
// without an out pointer.
HRESULT KsToolsProgressCreate(IKSProgress** progress, void* userData, KsToolsProgressCallback callback);

// Cuts the object off from every process that still holds it (their late calls then fail instead of reaching a
// freed object) and releases the caller's reference. Null is accepted. Returns 0.
LONG KsToolsProgressRelease(IKSProgress* progress);

CV_END_EXPORTS
