#include "KsWorkTemplateClasses.h"

#include "CKSWorkPackageState.h"
#include "CKSWorkPackageTemplate.h"
#include "CKSWorkPackageTransition.h"
#include "KsModelIds.h"

#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>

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

struct WorkTemplateClass {
  const CLSID* clsid;
  CvCreateFunction create;
};

const WorkTemplateClass kClasses[] = {
    {&kKsWorkPackageTemplateClassId, &CreateWrapper<CKSWorkPackageTemplate, IKSWorkPackageTemplate>},
    {&kKsWorkPackageStateClassId, &CreateWrapper<CKSWorkPackageState, IKSWorkPackageState>},
    {&kKsWorkPackageTransitionClassId, &CreateWrapper<CKSWorkPackageTransition, IKSWorkPackageTransition>},
};

}  // namespace

void KsRegisterWorkTemplateClasses(std::vector<DWORD>& cookies) {
  for (const WorkTemplateClass& c : kClasses) {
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
