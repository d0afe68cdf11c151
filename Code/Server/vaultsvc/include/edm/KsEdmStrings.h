// The vault server's string table as the model reads it: the process-wide cache of its texts by id (the names of
// property sets and properties the model classes address by id), taken from the program's own table, never a
// language library.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

// String ids of the model's names used by the base.
constexpr UINT kIdsCommonPropertySet = 501;     // "CommonPropertySet"
constexpr UINT kIdsDisplayNameProperty = 520;   // "_PET2_LOCAL_DISPLAYNAME"
constexpr UINT kIdsDocumentPropertySet = 1700;  // "KSDocumentPropertySet"

// The text of id, owned by the cache (callers never free it), or null when the table has no such text.
BSTR KsLoadStringCached(UINT id);
// Entries and room of the cache (tests).
UINT KsStringCacheCount();
UINT KsStringCacheCapacity();

// The language-neutral text of a model name id, or null (the message texts are KsEdmBuiltInText's).
const OLECHAR* KsEdmModelString(int32_t id);

}  // namespace edm
