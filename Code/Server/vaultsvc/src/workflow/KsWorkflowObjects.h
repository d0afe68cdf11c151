// Opening the workflow configuration objects that a client names by ID text: the object's model wrapper (the
// class its object-layer class names), as the owner's live collections hand out the same objects.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

class CKSEDMBase;

// The wrapper of the object with that ID text, asked for iid, when the object is linked below owner's bound
// object over linkClass; an object of the section that is not (another owner's part) is not found
// (KSOM_E_OBJECTNOTFOUND raised). E_POINTER raised for a null out pointer, E_INVALIDARG for a null text,
// E_UNEXPECTED when owner is unbound; the object layer's failures taken over.
HRESULT KsOpenOwnedObject(CKSEDMBase& owner, const OLECHAR* idText, REFGUID linkClass, REFIID iid, void** out);

}  // namespace edm
