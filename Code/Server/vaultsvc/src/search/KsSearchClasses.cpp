#include "search/KsSearchClasses.h"

#include "CKSNavigationLevel.h"
#include "CKSNavigationView.h"
#include "CKSReport.h"
#include "CKSSearchQuery.h"
#include "CKSStoredFolderSearchQuery.h"
#include "edm/KsClassObjects.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>

namespace edm {

namespace {

const KsClassObject kClasses[] = {
    {&kKsSearchQueryClassId, &KsCreateUnbound<&CKSSearchQuery::CreateInstanceDirect>},
    {&kKsStoredSearchQueryClassId, &KsCreateUnbound<&CKSSearchQuery::CreateInstanceDirect>},
    {&kKsGlobalSearchQueryClassId, &KsCreateUnbound<&CKSSearchQuery::CreateGlobalInstanceDirect>},
    {&kKsStoredFolderSearchQueryClassId, &KsCreateUnbound<&CKSStoredFolderSearchQuery::CreateInstanceDirect>},
    {&kKsNavigationViewClassId, &KsCreateUnbound<&CKSNavigationView::CreateInstanceDirect>},
    {&kKsNavigationLevelClassId, &KsCreateUnbound<&CKSNavigationLevel::CreateInstanceDirect>},
    {&kKsReportClassId, &KsCreateUnbound<&CKSReport::CreateInstanceDirect>},
};

}  // namespace

void KsRegisterSearchClasses(std::vector<DWORD>& cookies) {
  KsRegisterClassObjects(kClasses, cookies);
}

}  // namespace edm
