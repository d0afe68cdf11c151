#include "KsSearchClasses.h"

#include "CKSNavigationLevel.h"
#include "CKSNavigationView.h"
#include "CKSReport.h"
#include "CKSSearchQuery.h"
#include "CKSStoredFolderSearchQuery.h"
#include "KsModelIds.h"

#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>

namespace edm {

namespace {

// A new, unbound object made by make, asked for iid; never aggregated.
template <HRESULT (*make)(IUnknown*, IUnknown**)>
HRESULT CreateQuery(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IUnknown> made;
  HRESULT hr = make(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

struct SearchClass {
  const CLSID* clsid;
  CvCreateFunction create;
};

const SearchClass kClasses[] = {
    {&kKsSearchQueryClassId, &CreateQuery<&CKSSearchQuery::CreateInstanceDirect>},
    {&kKsStoredSearchQueryClassId, &CreateQuery<&CKSSearchQuery::CreateInstanceDirect>},
    {&kKsGlobalSearchQueryClassId, &CreateQuery<&CKSSearchQuery::CreateGlobalInstanceDirect>},
    {&kKsStoredFolderSearchQueryClassId, &CreateQuery<&CKSStoredFolderSearchQuery::CreateInstanceDirect>},
    {&kKsNavigationViewClassId, &CreateQuery<&CKSNavigationView::CreateInstanceDirect>},
    {&kKsNavigationLevelClassId, &CreateQuery<&CKSNavigationLevel::CreateInstanceDirect>},
    {&kKsReportClassId, &CreateQuery<&CKSReport::CreateInstanceDirect>},
};

}  // namespace

void KsRegisterSearchClasses(std::vector<DWORD>& cookies) {
  for (const SearchClass& c : kClasses) {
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
