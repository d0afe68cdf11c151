// Opening the workflow configuration objects that a client names by ID text: the object's model wrapper (the
// class its object-layer class names), as the owner's live collections hand out the same objects.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IInternalKSObject2;
struct IKSTableViewCollection;

namespace edm {

class CKSEDMBase;

// The wrapper of the object with that ID text, asked for iid, when the object is linked below owner's bound
// object over linkClass; an object of the section that is not (another owner's part) is not found
// (KSOM_E_OBJECTNOTFOUND raised). E_POINTER raised for a null out pointer, E_INVALIDARG for a null text,
// E_UNEXPECTED when owner is unbound; the object layer's failures taken over.
HRESULT KsOpenOwnedObject(CKSEDMBase& owner, const OLECHAR* idText, REFGUID linkClass, REFIID iid, void** out);

// The live collection of the children of owner's bound object over linkClass, in the order of the chain over
// orderLink (GUID_NULL: none), items answering itemIid, columns those of the property set named by
// propertySetId. Adding to it links below the owner (and into the chain) with the link flag linkOption; the
// rows are filled as fillOption says (the object layer's options). E_UNEXPECTED raised when owner is unbound; the
// object layer's failures taken over.
HRESULT KsOwnedCollection(CKSEDMBase& owner, REFGUID linkClass, REFGUID orderLink, REFIID itemIid,
                          UINT propertySetId, IKSTableViewCollection** out, LONG linkOption = 1,
                          LONG fillOption = -1);
// The same for a list of the vault's configuration objects (a transition's conditions, a workflow's states, ...):
// its Add, Remove and Move need the right to change the configuration, as the owner's makers do
// (KsGuardConfigurationList).
HRESULT KsConfigurationCollection(CKSEDMBase& owner, REFGUID linkClass, REFGUID orderLink, REFIID itemIid,
                                  UINT propertySetId, IKSTableViewCollection** out, LONG linkOption = 1,
                                  LONG fillOption = -1);
// The same with the property set given by its name (one the object layer's schema names, not the model's).
HRESULT KsOwnedCollectionNamed(CKSEDMBase& owner, REFGUID linkClass, REFGUID orderLink, REFIID itemIid,
                               const OLECHAR* propertySet, IKSTableViewCollection** out, LONG linkOption = 1,
                               LONG fillOption = -1);
// The same list of the children of parent, another object than asker's (its failures raised on asker): the very
// list parent's own wrapper hands out, for a part that must find its place in it without that wrapper.
HRESULT KsChildCollection(CKSEDMBase& asker, IInternalKSObject2* parent, REFGUID linkClass, REFGUID orderLink,
                          REFIID itemIid, const OLECHAR* propertySet, IKSTableViewCollection** out,
                          LONG linkOption = 1, LONG fillOption = -1);

// Adds item (borrowed) to owner's live collection, before the item at position (-1: at the end); adding links it
// below the owner. The collection's failure (its sink's refusal too) is taken over on owner's error object.
HRESULT KsAddToOwnedCollection(CKSEDMBase& owner, IKSTableViewCollection* collection, IDispatch* item,
                               LONG position);
// Removes the item of key (its internal name or ID text) from owner's live collection; removing unlinks it. The
// collection's failure (no such item, its sink's refusal) is taken over on owner's error object.
HRESULT KsRemoveFromOwnedCollection(CKSEDMBase& owner, IKSTableViewCollection* collection, const OLECHAR* key);

}  // namespace edm
