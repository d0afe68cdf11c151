// The engine path texts the vault server builds for properties of its schema: a property in its set, reached through
// a complex lookup list when its definition is fed by one, and doubled onto the shared property location when its
// definition says so; the paths of linked properties; and the link roles of a complex lookup list.
//
// Object IDs appear in the texts in their fixed form ("X" and 32 hexadecimal digits, KsObjectId.h). Failures are
// raised on the given error object or taken over from the object that failed; out values are cleared first and
// handed out only on success.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Engine/EngineLinks.h>
#include "KsModelIds.h"

class CKSError;

namespace edm {

// The path of property name in set setName (null: no set). The property definition, when there is one, is given
// as a model object (definition) or as an object reference text opened through section (needed then:
// E_INVALIDARG raised). A plain name (none of '%', '&', '*' first, no leading "__") gets "<set>." before it, and
// before that the lookup-list prefix when the definition has an owner over kKsFieldPathParentLink. A definition whose
// "_PROPERTY_LOCATION" is the integer 0 adds ";" and the path again through kKsRelatedItemLink.
// E_POINTER raised for a null path, E_INVALIDARG for a null name.
HRESULT KsBuildPropertyPathOf(CKSError& error, IUnknown* definition, IUnknown* section,
                              const OLECHAR* definitionText, const OLECHAR* setName, const OLECHAR* name, BSTR* path);
// The path of a full name "<set>.<property>", with the definition found in section's meta store. A path expression
// or a name without exactly one period is copied as it is. E_UNEXPECTED raised for a null section, E_INVALIDARG for
// a null name, E_POINTER for a null out pointer; the meta store's failures are taken over.
HRESULT KsGetClassPropertyDef(CKSError& error, IUnknown* section, const OLECHAR* fullName, BSTR* path);
// name reached over the link roads of linked properties from the object with that ID: selector 0 the document
// road, 1 the folder road. E_INVALIDARG raised for another selector, E_POINTER for a null ID, name or out pointer.
HRESULT KsBuildLinkedPropertyPath(CKSError& error, LONG selector, const GUID* id, const OLECHAR* name, BSTR* path);
// The values link role and the object link role (VT_BSTR texts, else E_UNEXPECTED raised) of a complex lookup list:
// read on object itself when isList; else, when list is given, on object's unique parent over kKsFieldPathDefinitionLink,
// which is handed out in *list; else on object through that link. valuesRole and objectRole may be null (not read).
HRESULT KsGetLookupListLinkRoles(CKSError& error, IUnknown* object, BOOL isList, IUnknown** list,
                                 VARIANT* valuesRole, VARIANT* objectRole);

}  // namespace edm
