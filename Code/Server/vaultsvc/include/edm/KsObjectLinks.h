// The model's operations on links between objects of the object layer and on schema items: the owner of a schema
// object, the property sets of a class, whether a definition belongs to a class, the data type of a definition,
// and a display name for a new object that is free under its parent.
//
// Failures are raised on the error object of the wrapper given (or taken over from the object that failed); with a
// null wrapper they are only returned.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObject.h>
#include "KsModelIds.h"

namespace edm {

class CKSEDMBase;

// Link classes of the meta store that the model follows.

// The one parent of model's persistent object over the owner link (counted), or null with S_OK when it has none.
// E_POINTER raised for a null out pointer, E_INVALIDARG for a null model; any other failure taken over (several
// parents included).
HRESULT KsGetParentOverLink(CKSEDMBase* wrapper, IUnknown* model, IKSObject** parent);

// The IDs of the objects linked above model's persistent object over the owner link (a class's property sets), in
// the order the object layer gives its links. *ids is an array of *count IDs allocated with malloc, which the
// caller frees with free; an object without such links gives 0 and an allocated array. Both out pointers start
// empty and stay so on failure. E_POINTER raised for a null out pointer; E_OUTOFMEMORY.
HRESULT KsGetClassPropertySetIds(CKSEDMBase* wrapper, IUnknown* model, LONG* count, GUID** ids);

// *related: whether the property set of def (a property definition) is linked below the persistent object of cls
// (a class, model or persistent) over the related link. *related starts FALSE. E_POINTER raised for a null argument;
// E_INVALIDARG when def has no property set.
HRESULT KsIsRelatedTo(CKSEDMBase* wrapper, IUnknown* cls, IUnknown* def, BOOL* related);

// The data type code of a property definition (CKSError::PropertyTypeToVarType gives its VARIANT type).
// E_INVALIDARG raised for a null definition, E_POINTER for a null out pointer.
HRESULT KsGetPropertyDefType(CKSEDMBase* wrapper, IUnknown* def, LONG* type);

// What KsMakeUniqueDisplayName gives a new object: the two link classes its name must be free under (order
// chooses which is asked first: nonzero A, zero B), and the string ids of the default names for each order (0: none).
struct KsDisplayNameLinks {
  GUID linkA;
  GUID linkB;
  UINT defaultNameIdA;
  UINT defaultNameIdB;
  LONG aFirst;
};

// Gives newObject a display name that is free among parent's children: the parent proposes one under the first
// link class (name, renumbered from baseName when taken); when that proposal is taken under the second class, the
// parent is asked again under the second. Without name and baseName the default name of the order's string id is
// proposed (E_INVALIDARG raised when that id is 0). When both name and a shorter baseName are given and the parent
// changed the name, the part of name after baseName (a file name's extension) is kept on the proposal.
HRESULT KsMakeUniqueDisplayName(CKSEDMBase* wrapper, IUnknown* newObject, IUnknown* parent,
                                const KsDisplayNameLinks& links, const OLECHAR* name, const OLECHAR* baseName);

}  // namespace edm
