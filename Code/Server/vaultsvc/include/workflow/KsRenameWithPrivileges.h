// Renaming a configuration object whose privileges carry its internal name in their keys (a workflow definition,
// a project definition): each privilege key is a prefix, an underscore and the internal name, and follows the
// name, so that a renamed object keeps the rights granted on it.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <cstddef>

namespace edm {

// Gives object (a bound wrapper) the internal name. The name must be unique among the objects held over
// siblingsLink (clash raised with the name); the same name again changes nothing (S_OK). The privileges of the
// vault keyed "<prefix>_<old name>" for each of prefixes[0..count) are re-keyed to the new name (a missing one
// is passed over), then the name is stored; a failure there marks the section's transaction for rollback, so
// that the name and the keys never part ways.
HRESULT KsRenameWithPrivileges(CKSEDMBase& object, REFGUID siblingsLink, HRESULT clash,
                               const char16_t* const* prefixes, size_t count, const OLECHAR* name);

}  // namespace edm
