#include "KsStringCache.h"

#include "KsErrorTable.h"
#include "KsTextCache.h"

#include <Com/OleAuto.h>
#include <Resources/Resources.h>

namespace {

constexpr int kBufferChars = 256;

// The library's own module, never the language library.
BSTR LoadOwnString(UINT id) {
  WCHAR buffer[kBufferChars];
  int length = LoadStringW(KsGetOwnModule(), id, buffer, kBufferChars);
  return length > 0 ? SysAllocStringLen(buffer, static_cast<UINT>(length)) : nullptr;
}

KsTextCache& Cache() {
  static KsTextCache cache(&LoadOwnString);  // one-time initialisation is thread-safe
  return cache;
}

}  // namespace

BSTR KsLoadStringCached(UINT id) { return Cache().Load(id); }
UINT KsStringCacheCount() { return Cache().Count(); }
UINT KsStringCacheCapacity() { return Cache().Capacity(); }
void KsClearStringCache() { Cache().Clear(); }
