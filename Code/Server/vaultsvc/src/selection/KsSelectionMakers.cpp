#include "selection/KsSelectionMakers.h"

#include "CKSSelection.h"
#include "CKSStoredPropertyDefCollection.h"
#include "edm/KsModelCreation.h"

namespace edm {

HRESULT KsMakeStoredPropertyDefCollection(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                          IUnknown* environment, const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSStoredPropertyDefCollection, &CKSStoredPropertyDefCollection::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsCreateStoredPropertyDefCollection(IUnknown* module, IUnknown** out) {
  return CKSStoredPropertyDefCollection::CreateInstanceDirect(module, out);
}
HRESULT KsMakeSelection(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner, IKSSelection** out) {
  return CKSSelection::CreateAndInitialize(creator, module, newObject, owner, out);
}

HRESULT KsSelectionUserLink(CKSError& error, IKSSection* section, GUID* link) {
  return CKSSelection::UserLink(error, section, link);
}

}  // namespace edm
