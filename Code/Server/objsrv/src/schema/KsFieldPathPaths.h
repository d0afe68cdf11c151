// Property paths that depend on the object they are read on: the path of a property of an object filed by a
// field-path definition (it may live on the definition's values object), the object's unique parent over the
// field-path link, and the link roles of a field-path definition.
//
// Failures are reported through the given error object; a called object's failure is taken over.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Engine/EngineLinks.h>
#include "KsLinkRoles.h"
#include "KsModelIds.h"

class CKSError;
struct IUnknown;

// The unique parent over the field-path link of wrapper's persistent object (counted); none gives null and S_OK.
HRESULT KsGetParentOverLink(CKSError& error, IUnknown* wrapper, IUnknown** parent);

// Reads the object link role and then the values link role ("_PET2_LOCAL_OBJECTLINKROLE" and
// "_PET2_LOCAL_VALUESLINKROLE" of "KSComplexLookupListPropertySet") as VT_BSTR (else E_UNEXPECTED raised).
// isDefinition: object is the field-path definition; otherwise, when definition is given, the definition is
// object's unique parent over the definition link and is handed out (counted); otherwise the values are read on
// object through that link. valuesRole / objectRole may be null (not read). On failure both are cleared and no
// definition is handed out.
HRESULT KsSetFieldPathPropertyPaths(CKSError& error, IUnknown* object, BOOL isDefinition, IUnknown** definition,
                                    VARIANT* valuesRole, VARIANT* objectRole);

// The path of name in set setName (or null) for a subject: the persistent object of wrapper object, or the object
// with ID text idText opened through section (section needed then: E_INVALIDARG), or none (both null). A plain
// name of an object filed by a field-path definition is reached through the definition's link roles; a
// subject whose "_PROPERTY_LOCATION" is 0 also looks on the shared property location.
HRESULT KsBuildPropertyPathOf(CKSError& error, IUnknown* object, IUnknown* section, const OLECHAR* idText,
                              const OLECHAR* setName, const OLECHAR* name, BSTR* path);
