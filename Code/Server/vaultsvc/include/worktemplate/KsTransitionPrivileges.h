// The execute privilege of a work-area transition: its key "<key text>_<owner's internal name>_<transition's
// internal name>" (the owner is the template, or the work area for its own copy of the transition), its display
// name, which names the transition and its source and target states, and the operations that keep it in step with
// those names. The privileges live in the vault's role-based security definition, keyed by their internal names.
//
// Failures are raised on the given wrapper's error object (the object layer's taken over) and returned.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <vaultsvc/KsWorkTemplate.h>

namespace edm {

// The key of keyId's text, ownerName and transitionName. With displayName (and keyId the execute key) also the
// display name from transition's names and states; when that fails no key is returned either.
HRESULT KsComposePrivilegeName(CKSEDMBase& wrapper, UINT keyId, const OLECHAR* ownerName,
                               const OLECHAR* transitionName, BSTR* key,
                               IKSWorkPackageTransition* transition = nullptr, BSTR* displayName = nullptr);
// The key from the internal names of owner and transition (persistent objects).
HRESULT KsBuildTransitionPrivilegeKey(CKSEDMBase& wrapper, UINT keyId, IUnknown* owner, IUnknown* transition,
                                      BSTR* key);
// The key for a transition of owner about to be named name.
HRESULT KsBuildTransitionPrivilegeKeyWithName(CKSEDMBase& wrapper, UINT keyId, IUnknown* owner, const OLECHAR* name,
                                              BSTR* key);
// Makes the execute privilege of transition (new, named) in owner's vault: associated with owner (a persistent
// object), filed under "Work Area", given to every user role. A failure revokes the section's transaction.
HRESULT KsCreateTransitionPrivilege(CKSEDMBase& wrapper, IUnknown* owner, IKSWorkPackageTransition* transition);
// Sets the privilege's display name from transition's current names. Nothing to do for a transition without owner,
// or for a work area's copy that has no privilege of its own. A failure revokes the section's transaction.
HRESULT KsUpdateTransitionPrivilegeDisplayName(CKSEDMBase& wrapper, IKSWorkPackageTransition* transition);
// Gives the privilege keyed oldKey the key newKey (KSOM_E_PRIVILEGENOTFOUND raised when there is none).
HRESULT KsRekeyPrivilege(CKSEDMBase& wrapper, const OLECHAR* oldKey, const OLECHAR* newKey);
// Removes the privilege keyed key from the vault; one that is not there counts as removed.
HRESULT KsRemovePrivilegeKey(CKSEDMBase& wrapper, const OLECHAR* key);

}  // namespace edm
