// The lookup of a folder's document or sub-folder by display name that a vault path and the folder's own lookup
// share.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

class CKSError;

namespace edm {

// The child of folder (a persistent object of section) over link whose display name is name (compared without
// case, as the object layer compares names) into *child: a new reference the caller owns, null when there is none
// (S_OK all the same). A folder can hold more than one child of a name: filed by transactions that committed
// together before names were held to one per folder, or through the object layer alone, which does not ask the
// folder layer's name check. It then answers the child filed first (the earliest live link; of links of one
// moment, the first the folder lists), so that a path keeps leading where it led before the later ones came.
// E_POINTER for a null out pointer; other failures are taken over into error.
HRESULT KsFindChildByDisplayName(CKSError& error, IKSSection* section, IKSObject* folder, REFGUID link, BSTR name,
                                 IKSObject** child);

}  // namespace edm
