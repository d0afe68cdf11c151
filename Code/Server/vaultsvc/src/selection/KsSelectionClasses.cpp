#include "KsSelectionClasses.h"

#include "CKSSelection.h"
#include "CKSStoredPropertyDefCollection.h"
#include "KsModelIds.h"

#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>

namespace edm {

namespace {

// A new, unbound object made by make, asked for iid; never aggregated.
template <HRESULT (*make)(IUnknown*, IUnknown**)>
HRESULT CreateWrapper(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IUnknown> made;
  HRESULT hr = make(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

struct SelectionClass {
  const CLSID* clsid;
  CvCreateFunction create;
};

const SelectionClass kClasses[] = {
    {&kKsSelectionClassId, &CreateWrapper<&CKSSelection::CreateInstanceDirect>},
    {&kKsStoredPropertyDefCollectionClassId, &CreateWrapper<&CKSStoredPropertyDefCollection::CreateInstanceDirect>},
};

}  // namespace

void KsRegisterSelectionClasses(std::vector<DWORD>& cookies) {
  for (const SelectionClass& c : kClasses) {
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
