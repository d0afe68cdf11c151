// A privilege key qualified by an object's type: the key joined with the internal name of the object's class, as
// the work-area privileges of a work package's class are named.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

class CKSEDMBase;

// "<prefix>_<internal name of object's class>" into *out. object: a model or persistent object. Failures raised on
// caller's error object (E_POINTER for a null out pointer, E_INVALIDARG for a null object or prefix) or taken over
// from the object.
HRESULT KsClassQualifiedName(CKSEDMBase& caller, const OLECHAR* prefix, IUnknown* object, BSTR* out);

}  // namespace edm
