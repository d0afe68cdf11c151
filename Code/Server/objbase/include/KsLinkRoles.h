// The link roles of a field-path definition (a complex lookup list): its object link role and its values link role,
// two text properties read by path, and the unique parent over a link that finds the definition of an object.
// The object layer and the vault server read them alike; each names the two properties in its own string table.
//
// Failures are reported through the given error object; a called object's failure is taken over.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string>

class CKSError;
struct IUnknown;

// object's (a persistent object's) unique parent over linkKind into *parent (counted); none, or several, give null
// and S_OK.
HRESULT KsGetUniqueParentOrNone(CKSError& error, IUnknown* object, REFGUID linkKind, IUnknown** parent);

// The plain property path of the object link role (objectRole true) or of the values link role, in the caller's
// naming of the properties.
using KsLinkRolePath = HRESULT (*)(CKSError& error, bool objectRole, std::u16string* path);

// Reads the object link role and then the values link role as VT_BSTR (else E_UNEXPECTED raised).
// isDefinition: object is the field-path definition; otherwise, when definition is given, the definition is
// object's unique parent over the field-path definition link (KSOM_E_CANNOTGETUNIQUEPARENT raised when it has
// none) and is handed out (counted); otherwise the values are read on object through that link. valuesRole /
// objectRole may be null (not read). On failure both are cleared and no definition is handed out.
HRESULT KsReadLinkRoles(CKSError& error, IUnknown* object, BOOL isDefinition, IUnknown** definition,
                        VARIANT* valuesRole, VARIANT* objectRole, KsLinkRolePath rolePath);
