#include "fieldpath/KsFieldPathClasses.h"

#include "CKSFieldPathBranch.h"
#include "CKSFieldPathDefinition.h"
#include "CKSFieldPathLevel.h"
#include "CKSFieldPathNamePart.h"
#include "edm/KsClassObjects.h"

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
    {&CLSID_KSFieldPathDefinition, &CreateWrapper<CKSFieldPathDefinition, IKSFieldPathDefinition3>},
    {&CLSID_KSFieldPathLevel, &CreateWrapper<CKSFieldPathLevel, IKSFieldPathLevel>},
    {&CLSID_KSFieldPathBranch, &CreateWrapper<CKSFieldPathBranch, IKSFieldPathBranch>},
    {&CLSID_KSFieldPathNamePart, &CreateWrapper<CKSFieldPathNamePart, IKSFieldPathNamePart>},
};

}  // namespace

void KsRegisterFieldPathClasses(std::vector<DWORD>& cookies) {
  KsRegisterClassObjects(kClasses, cookies);
}

}  // namespace edm
