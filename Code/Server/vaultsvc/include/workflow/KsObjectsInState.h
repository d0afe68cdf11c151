// The objects that stand in a workflow state: those whose "__WORKFLOW_STATE" holds the state's ID text, in every
// context of the section. A state of a document workflow holds documents, one of a project workflow folders.
#pragma once

#include <Base/Types.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

class CKSError;

namespace edm {

// *count: how many objects of section stand in state. Failures are taken over on error.
HRESULT KsCountObjectsInState(CKSError& error, IKSInternalSection* section, IKSObject* state, LONG* count);

}  // namespace edm
