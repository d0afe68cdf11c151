// What the storage-core tests write: item IDs numbered n, tagged per test file so that no two files' items could be
// taken for each other, and integer values.
#pragma once

#include "Store.h"

#include <Base/Guid.h>
#include <Com/AutomationTypes.h>

#include <cstdint>

inline GUID StoreTestId(uint32_t n, uint8_t tag) {
  GUID g{};
  g.Data1 = n;
  g.Data4[7] = tag;
  return g;
}

inline StoreValue StoreTestInt(int64_t i) {
  StoreValue v;
  v.vt = VT_I4;
  v.i = i;
  return v;
}
