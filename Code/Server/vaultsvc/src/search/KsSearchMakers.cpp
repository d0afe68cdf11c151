#include "search/KsSearchMakers.h"

#include "CKSNavigationView.h"
#include "CKSReport.h"
#include "CKSSearchQuery.h"
#include "CKSStoredFolderSearchQuery.h"
#include "edm/KsModelCreation.h"

namespace edm {

HRESULT KsMakeReport(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                     const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSReport, &CKSReport::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsMakeNavigationView(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                             const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSNavigationView, &CKSNavigationView::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsMakeStoredSearchQuery(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSStoredSearchQuery, &CKSSearchQuery::CreateStored>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsMakeGlobalSearchQuery(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSGlobalSearchQuery, &CKSSearchQuery::CreateGlobal>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsMakeStoredFolderSearchQuery(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                      const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSStoredFolderSearchQuery, &CKSStoredFolderSearchQuery::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsCreateNavigationView(IUnknown* module, IUnknown** out) {
  return CKSNavigationView::CreateInstanceDirect(module, out);
}

}  // namespace edm
