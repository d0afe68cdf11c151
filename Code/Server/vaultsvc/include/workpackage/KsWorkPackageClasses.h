// The class objects of the work package and the work list in one apartment of the vault server. The object layer
// makes the host of a work package's context and of a user's context by the class IDs the vault names for them,
// in the apartment of the section, so each apartment that serves sections registers them.
#pragma once

#include <Base/Types.h>

#include <vector>

namespace edm {

// Registers the class objects in the calling thread's apartment (in-process, one per apartment); the cookies of
// those registered are appended to cookies (the workflow classes' revocation revokes them). A class whose
// registration fails is left out.
void KsRegisterWorkPackageClasses(std::vector<DWORD>& cookies);

}  // namespace edm
