// Child views of a persistent object: the children under a role as a collection the object hosts (its hosted
// collection of the children, chain links made with flag 1): rows known by the children's IDs and keyed by their
// internal names, ordered along the chain under the second role when one is given, and what a client adds to or
// removes from it becomes links in the store.
#include "CKSObject.h"

HRESULT CKSObject::GetChildrenTable(REFGUID role, REFGUID secondRole, REFIID itemIid, LONG linkOption,
                                    IUnknown* filter, LONG fillOption, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  if (IInternalKSObject2* main = Forward()) {
    return Error().TakeOverFailure(
        main->GetChildrenTable(role, secondRole, itemIid, linkOption, filter, fillOption, collection), main);
  }
  return GetRelationsTableEx(role, secondRole, itemIid, linkOption, 1, filter, fillOption, collection);
}
