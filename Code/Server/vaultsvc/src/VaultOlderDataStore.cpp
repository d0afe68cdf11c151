#include "VaultOlderDataStore.h"

#include "KsDataStoreBehaviors.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>

HRESULT VaultOlderDataStore::GiveBackBehaviorList(IKSDataStore* store, const std::u16string& name) {
  if (KsDataStoreHasBehaviorList(name)) return S_FALSE;
  const LSTATUS written = KsWriteDataStoreBehaviorList(name);
  if (written != ERROR_SUCCESS) return HRESULT_FROM_WIN32(written);
  ComPtr<IKSSection> section;
  return store->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
}
