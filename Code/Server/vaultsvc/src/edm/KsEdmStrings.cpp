#include "KsEdmStrings.h"

#include "KsEdmErrorTable.h"
#include "KsTextCache.h"

#include <Com/OleAuto.h>

#include <algorithm>
#include <iterator>

namespace edm {

namespace {

constexpr size_t kMaxCachedChars = 255;

struct Text {
  int32_t id;
  const char16_t* text;
};

// Sorted by id.
const Text kModelStrings[] = {
    {501, u"CommonPropertySet"},
    {504, u"_DISPLAYNAME"},
    {517, u"KSComplexLookupListPropertySet"},
    {518, u"_PET2_LOCAL_OBJECTLINKROLE"},
    {519, u"_PET2_LOCAL_VALUESLINKROLE"},
    {520, u"_PET2_LOCAL_DISPLAYNAME"},
    {1017, u"New Document"},
    {1018, u"New Folder"},
    {1700, u"KSDocumentPropertySet"},
};

BSTR LoadProgramString(UINT id) {
  const OLECHAR* text = KsEdmBuiltInText(static_cast<int32_t>(id));
  if (!text) return nullptr;
  size_t length = 0;
  while (text[length] && length < kMaxCachedChars) ++length;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

KsTextCache& Cache() {
  static KsTextCache cache(&LoadProgramString);
  return cache;
}

}  // namespace

const OLECHAR* KsEdmModelString(int32_t id) {
  auto found = std::lower_bound(std::begin(kModelStrings), std::end(kModelStrings), id,
                                [](const Text& entry, int32_t key) { return entry.id < key; });
  return found != std::end(kModelStrings) && found->id == id ? found->text : nullptr;
}

BSTR KsLoadStringCached(UINT id) { return Cache().Load(id); }
UINT KsStringCacheCount() { return Cache().Count(); }
UINT KsStringCacheCapacity() { return Cache().Capacity(); }

}  // namespace edm
