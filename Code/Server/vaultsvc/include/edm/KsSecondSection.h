// A second section on the vault of a model object's section: its own transaction, in the same context, for work
// that must be committed on its own whatever becomes of the caller's transaction (a routed property definition, a
// document's waiting list). The second section commits when its last reference goes after Commit; the caller
// releases everything it opened there before it looks for the result in its own section.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IKSSection;

namespace edm {

class CKSEDMBase;

// *second (counted) is a new section on the vault of wrapper's section, in its current context. The section's
// and the data store's failures are taken over on wrapper's error object.
HRESULT KsOpenSecondSection(CKSEDMBase& wrapper, IKSSection** second);

}  // namespace edm
