#include "worktemplate/KsWorkTemplateMakers.h"

#include "CKSWorkPackageTemplate.h"
#include "edm/KsModelCreation.h"

namespace edm {

HRESULT KsMakeWorkPackageTemplate(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                  const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSWorkPackageTemplate, &CKSWorkPackageTemplate::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsBindWorkPackageTemplate(CKSError& creator, IUnknown* module, IUnknown* object, bool workAreaView,
                                  IKSWorkPackageTemplate** out) {
  return CKSWorkPackageTemplate::CreateAndInitialize(creator, module, object, workAreaView, out);
}

}  // namespace edm
