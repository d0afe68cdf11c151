// The vault environment of a section: the host object of the section's meta store (the object layer makes it
// from the class the meta store names and binds it to the meta store), asked for the environment's interface.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IKSSection;
struct IKSEDMEnvironment;

namespace edm {

// *environment (counted) is a new environment object bound to section's meta store. E_POINTER raised for a null
// out pointer, E_INVALIDARG for a null section; the failures of the section, the meta store (no host class
// registered or makeable: KSOM_E_CLASSNOTREGISTERED, KSOM_E_CANNOTCREATEINSTANCE) and the host (no environment)
// are taken over on error.
HRESULT KsGetSectionEnvironment(CKSError& error, IKSSection* section, IKSEDMEnvironment** environment);

}  // namespace edm
