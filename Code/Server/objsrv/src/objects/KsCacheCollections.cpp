#include "KsCacheCollections.h"

#include "KsProductRoot.h"

#include <Registry/Registry.h>

#include <atomic>

namespace {

// -1: not read yet; 0 off; 1 on.
std::atomic<int> cached{-1};

int ReadSwitch() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\OML", &key)) || !key) return 1;
  DWORD value = 1;
  DWORD type = 0;
  DWORD size = sizeof(value);
  LONG status = RegQueryValueExW(key, u"CacheCollections", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return 1;
  return value != 0 ? 1 : 0;
}

}  // namespace

BOOL KsGetCacheCollections() {
  int value = cached.load();
  if (value < 0) {
    value = ReadSwitch();
    cached.store(value);
  }
  return value != 0;
}

void KsForgetCacheCollections() { cached.store(-1); }
