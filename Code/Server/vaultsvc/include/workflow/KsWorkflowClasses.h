// The class objects of the workflow configuration classes in one apartment of the vault server. The object layer
// hands a stored workflow object out as the model class its meta class names (by class ID, in the apartment of
// the section), so each apartment that serves sections registers them; clients then reach the objects through
// the sections they open.
#pragma once

#include <Base/Types.h>

#include <vector>

namespace edm {

// Registers the class objects in the calling thread's apartment (in-process, one per apartment); the cookies of
// those registered are appended to cookies. A class whose registration fails is left out.
void KsRegisterWorkflowClasses(std::vector<DWORD>& cookies);
// Revokes the class objects of cookies (in the apartment that registered them) and empties it.
void KsRevokeWorkflowClasses(std::vector<DWORD>& cookies);

}  // namespace edm
