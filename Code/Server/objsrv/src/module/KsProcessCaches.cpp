#include "KsProcessCaches.h"

#include "CClassInheritanceInfo.h"
#include "CKSSecurity.h"
#include "CKSSidCache.h"
#include "CRoleBasedClassInfo.h"
#include "KsCacheCollections.h"
#include "KsGroupMembership.h"
#include "KsPrivilegedAccessKey.h"
#include "KsRunningObjectTracking.h"
#include "KsSecurityStore.h"
#include "KsVaultAddress.h"

void KsForgetProcessCaches() {
  KsForgetSecuritySettings();
  KsForgetComputerNameSetting();
  KsForgetCacheCollections();
  KsForgetPrivilegedKeyPrefix();
  KsForgetUseRotOption();
  KsClearRoleBasedClassCache();
  KsClearClassInheritanceCache();
  KsForgetSecurityStoreRecords();
  KsForgetSidCache();
  KsGroupMembership::Reset();
}
