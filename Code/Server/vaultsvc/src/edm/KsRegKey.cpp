#include "edm/KsRegKey.h"

#include "KsProductRoot.h"

LONG KsRegKey::Open(HKEY parent, const OLECHAR* subkey, REGSAM access) {
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExW(parent, subkey, 0, access, &opened);
  if (status != ERROR_SUCCESS) return status;
  Close();
  key_ = opened;
  view_ = access & KEY_WOW64_RES;
  return ERROR_SUCCESS;
}

LONG KsRegKey::Close() {
  if (!key_) return ERROR_SUCCESS;
  const LONG status = RegCloseKey(key_);
  key_ = nullptr;
  view_ = 0;
  return status;
}

LONG KsRegKeyOpenProductRoot(KsRegKey& key, REGSAM access) {
  return key.Open(HKEY_LOCAL_MACHINE, KsGetProductRoot(), access);
}

LONG KsRegKeyOpenInstalledDataStores(KsRegKey& key, REGSAM access) {
  KsRegKey root;
  const LONG status = KsRegKeyOpenProductRoot(root, access);
  if (status != ERROR_SUCCESS) return status;
  return key.Open(root.Get(), u"Installed DataStores", access);
}
