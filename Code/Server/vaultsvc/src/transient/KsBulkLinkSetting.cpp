#include "KsBulkLinkSetting.h"

#include "KsProductRoot.h"

#include <Registry/Registry.h>

#include <atomic>

namespace edm {

namespace {

constexpr int kUnknown = -1;
std::atomic<int> g_useBulkLink{kUnknown};

}  // namespace

bool KsUseBulkLink() {
  const int known = g_useBulkLink.load();
  if (known != kUnknown) return known != 0;
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\OML", &key))) return false;
  DWORD value = 0;
  KsRegQueryDword(key, u"UseBulkLink", &value);  // a missing value reads 0
  RegCloseKey(key);
  g_useBulkLink.store(value != 0 ? 1 : 0);
  return value != 0;
}

}  // namespace edm
