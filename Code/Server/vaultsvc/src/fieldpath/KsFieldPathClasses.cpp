#include "KsFieldPathClasses.h"

#include "CKSFieldPathBranch.h"
#include "CKSFieldPathDefinition.h"
#include "CKSFieldPathLevel.h"
#include "CKSFieldPathNamePart.h"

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

struct FieldPathClass {
  const CLSID* clsid;
  CvCreateFunction create;
};

const FieldPathClass kClasses[] = {
    {&CLSID_KSFieldPathDefinition, &CreateWrapper<CKSFieldPathDefinition, IKSFieldPathDefinition3>},
    {&CLSID_KSFieldPathLevel, &CreateWrapper<CKSFieldPathLevel, IKSFieldPathLevel>},
    {&CLSID_KSFieldPathBranch, &CreateWrapper<CKSFieldPathBranch, IKSFieldPathBranch>},
    {&CLSID_KSFieldPathNamePart, &CreateWrapper<CKSFieldPathNamePart, IKSFieldPathNamePart>},
};

}  // namespace

void KsRegisterFieldPathClasses(std::vector<DWORD>& cookies) {
  for (const FieldPathClass& c : kClasses) {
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
