// Table views of the model: the object layer's table-view collections made over a section.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomTableView.h>

namespace edm {

class CKSEDMBase;

// A new, empty read-only table-view collection of section (filled from a query, never by Add), as its read-only
// ordered face {77CB6B01-B4AD-11D0-A75C-002018345407}. E_POINTER raised for a null out pointer, E_INVALIDARG for a null
// section; the section's failure taken over. Failures are raised on wrapper's error object (only returned without
// a wrapper).
HRESULT KsGetTableViewCollection(CKSEDMBase* wrapper, IUnknown* section, IKSTableViewROCollection** view);

}  // namespace edm
