#include "selection/KsSelectionClasses.h"

#include "CKSSelection.h"
#include "CKSStoredPropertyDefCollection.h"
#include "edm/KsClassObjects.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>

namespace edm {

namespace {

const KsClassObject kClasses[] = {
    {&kKsSelectionClassId, &KsCreateUnbound<&CKSSelection::CreateInstanceDirect>},
    {&kKsStoredPropertyDefCollectionClassId, &KsCreateUnbound<&CKSStoredPropertyDefCollection::CreateInstanceDirect>},
};

}  // namespace

void KsRegisterSelectionClasses(std::vector<DWORD>& cookies) {
  KsRegisterClassObjects(kClasses, cookies);
}

}  // namespace edm
