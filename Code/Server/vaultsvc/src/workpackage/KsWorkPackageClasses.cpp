#include "KsWorkPackageClasses.h"

#include "CKSWorkList.h"
#include "CKSWorkPackage.h"
#include "KsModelIds.h"

#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>

namespace edm {

namespace {

struct WorkClass {
  const CLSID* clsid;
  CvCreateFunction create;
};

const WorkClass kClasses[] = {
    {&kKsWorkPackageClassId, &CKSWorkPackage::CreateClassInstance},
    {&kKsWorkListClassId, &CKSWorkList::CreateClassInstance},
};

}  // namespace

void KsRegisterWorkPackageClasses(std::vector<DWORD>& cookies) {
  for (const WorkClass& c : kClasses) {
    ComPtr<IUnknown> factory;
    if (FAILED(CvClassFactory::Make(c.create, IID_IUnknown, reinterpret_cast<void**>(&factory)))) continue;
    DWORD cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(*c.clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTI_SEPARATE,
                                        &cookie))) {
      cookies.push_back(cookie);
    }
  }
}

}  // namespace edm
