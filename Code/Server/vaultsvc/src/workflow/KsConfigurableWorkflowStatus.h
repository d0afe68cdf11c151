// What the configurable workflow part reads of a document's workflow status ("_PET2_REMOTE_STATUS", shared with the
// fixed workflow) and the items it keeps beside it.
#pragma once

#include <Base/Types.h>

namespace edm {

// A configurable workflow runs: the status of the current state's access type 0, 1 or 2.
inline constexpr LONG kConfigurableRunning[] = {0x1000, 0x1010, 0x1040};
inline bool KsConfigurableRunning(LONG status) { return status == 0x1000 || status == 0x1010 || status == 0x1040; }
// No workflow runs (new, released, unchanged): a configurable workflow may be started.
inline bool KsConfigurableMayStart(LONG status) { return status == 0 || status == 1 || status == 0x400; }

// The current state's ID text, VT_NULL while none runs.
inline constexpr char16_t kKsWorkflowStateAttribute[] = u"__WORKFLOW_STATE";
// The privilege of starting a workflow on a document.
inline constexpr char16_t kKsStartWorkflowPrivilege[] = u"_WF_STARTWORKFLOW";

}  // namespace edm
