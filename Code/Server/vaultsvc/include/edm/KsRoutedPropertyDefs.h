// Routed property definitions: the definitions of the meta store's set "RoutedPropertySet" that the model makes on
// demand, each after a source definition whose values are routed through it.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomSchema.h>

namespace edm {

class CKSEDMBase;

// The definition name of "RoutedPropertySet" in metaStore (counted). When the set has none, it is made with source's
// type, effectivity types and display name in a second section on wrapper's vault, which is committed at once, and
// then looked up again in metaStore; a definition made before is only found (its set is not unlocked again).
// E_POINTER raised for a null argument; E_UNEXPECTED without a wrapper bound to a section; every other failure
// taken over from the object that failed (the second section is then dropped without commit).
HRESULT KsGetRoutedPropertyDef(CKSEDMBase* wrapper, IKSMetaStore* metaStore, IUnknown* source, const OLECHAR* name,
                               DKSPropertyDef** def);

}  // namespace edm
