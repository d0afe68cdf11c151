// KsModelCreation: the document model's one creation table. A room makes an object of a class another room holds
// by the class's ID, through the creator that room gives its class, and uses it through its interfaces: it never
// names the other room's class. The table is defined once, at the top of the model (src/creation/), so that it may
// name every room's creator while the rooms below it name none.
// Threads: the object is made in the calling apartment, as the creator itself would make it.
#pragma once

#include <Com/ComBase.h>

namespace edm {

// A new object of class clsid, asked for iid, made by its room's own creator without an outer object (not through
// the apartment's class objects, which a process need not have registered). E_POINTER for null out;
// CLASS_E_CLASSNOTAVAILABLE for a class the table does not hold; otherwise the creator's answer.
HRESULT KsCreateModelObject(REFCLSID clsid, REFIID iid, void** out);

}  // namespace edm
