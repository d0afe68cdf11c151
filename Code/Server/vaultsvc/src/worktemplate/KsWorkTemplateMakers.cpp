#include "worktemplate/KsWorkTemplateMakers.h"

#include "CKSWorkPackageState.h"
#include "CKSWorkPackageTemplate.h"
#include "CKSWorkPackageTransition.h"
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
HRESULT KsBindWorkPackageState(CKSError& creator, IUnknown* module, IUnknown* object, IKSWorkPackageState** out) {
  return CKSWorkPackageState::CreateAndInitialize(creator, module, object, out);
}

HRESULT KsBindWorkPackageTransition(CKSError& creator, IUnknown* module, IUnknown* object,
                                    IKSWorkPackageTransition** out) {
  return CKSWorkPackageTransition::CreateAndInitialize(creator, module, object, out);
}

}  // namespace edm
