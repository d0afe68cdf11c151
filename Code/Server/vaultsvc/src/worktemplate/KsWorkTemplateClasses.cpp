#include "worktemplate/KsWorkTemplateClasses.h"

#include "CKSWorkPackageState.h"
#include "CKSWorkPackageTemplate.h"
#include "CKSWorkPackageTransition.h"
#include "edm/KsClassObjects.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>

namespace edm {

namespace {

// A new, unbound Wrapper asked for iid; never aggregated.
template <class Wrapper, class Face>
HRESULT CreateWrapper(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<Face> made;
  HRESULT hr = Wrapper::CreateInstanceDirect(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

const KsClassObject kClasses[] = {
    {&kKsWorkPackageTemplateClassId, &CreateWrapper<CKSWorkPackageTemplate, IKSWorkPackageTemplate>},
    {&kKsWorkPackageStateClassId, &CreateWrapper<CKSWorkPackageState, IKSWorkPackageState>},
    {&kKsWorkPackageTransitionClassId, &CreateWrapper<CKSWorkPackageTransition, IKSWorkPackageTransition>},
};

}  // namespace

void KsRegisterWorkTemplateClasses(std::vector<DWORD>& cookies) {
  KsRegisterClassObjects(kClasses, cookies);
}

}  // namespace edm
