// The descriptors a vault starts with. Its root object and its configuration (the environment, document types,
// workflow and project definitions, the role-based security definition: KsConfigurationObjects) belong to the
// vault's administrators (KsVaultDescriptors.h), who hold every right there, and every account reads them. Its root
// folder belongs to them too, and every account reads it and adds documents and folders to it; what an account adds
// is its own (the object layer makes the maker of an object its owner, with the rest of its folder's descriptor).
//
// A new vault gets them when its schema is registered, a new root folder when it is made, and a vault made before
// at its next open. Only an object without a descriptor of its own gets one: a descriptor an administrator set
// stays. The writes go through the caller's section, which commits or discards them.
#pragma once

#include <Base/Types.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include "KsModelIds.h"

class CKSError;

namespace edm {

// What every account holds on the root object and the configuration, and on the root folder.
constexpr DWORD kKsEveryoneOnVault = kKsRightView;
constexpr DWORD kKsEveryoneOnRootFolder = kKsRightView | kKsRightCreate;

// Gives the root object of section's vault, its configuration and its root folder (when it has one) their
// descriptors where they have none of their own. Failures raised on error or taken over.
HRESULT KsSecureVaultDefaults(CKSError& error, IUnknown* section);
// Gives folder, a root folder just made, the root folder's descriptor in place of the one it was made with.
HRESULT KsSecureNewRootFolder(CKSError& error, IKSObject* folder);
// Whether the root object of section's vault has a descriptor of its own (*secured): without one the vault was
// made before it got its descriptors.
HRESULT KsVaultRootSecured(CKSError& error, IUnknown* section, bool* secured);

}  // namespace edm
