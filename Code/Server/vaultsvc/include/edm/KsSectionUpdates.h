// Bringing an object's versions up to date through the section that holds it.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

class CKSEDMBase;

// Has section's store bring the versions of the object of id up to date, as the section's own update through the
// section does (the object's item set followed over the version link and handed to the store's completion); an ID
// the store does not hold has nothing to update. E_INVALIDARG raised for a null section; the object layer's
// failures taken over. Failures are raised on wrapper's error object (only returned without a wrapper).
HRESULT KsUpdateObjectThroughExtendedSection(CKSEDMBase* wrapper, IUnknown* section, REFGUID id);

}  // namespace edm
