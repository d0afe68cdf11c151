#include "workpackage/KsWorkPackageClasses.h"

#include "CKSWorkList.h"
#include "CKSWorkPackage.h"
#include "edm/KsClassObjects.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>

namespace edm {

namespace {

const KsClassObject kClasses[] = {
    {&kKsWorkPackageClassId, &CKSWorkPackage::CreateClassInstance},
    {&kKsWorkListClassId, &CKSWorkList::CreateClassInstance},
};

}  // namespace

void KsRegisterWorkPackageClasses(std::vector<DWORD>& cookies) {
  KsRegisterClassObjects(kClasses, cookies);
}

}  // namespace edm
