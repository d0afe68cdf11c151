// The store's "Logical Reads" counter (read calls answered from the committed rows), as the host reads it; -1
// when the store publishes none. The instance is the database file's stem or the server schema.
#pragma once

#include "Store.h"
#include "StoreCounters.h"

#include <Base/Utf.h>
#include <Counters/Pdh.h>

#include <cstdint>
#include <string>
#include <vector>

inline LONGLONG LogicalReads(const Store& store) {
  const std::string& path = store.Path();
  std::string instance = path.substr(path.find_last_of('/') + 1);
  if (!store.IsServer()) instance = instance.substr(0, instance.find_last_of('.'));
  PDH_HQUERY query = nullptr;
  PDH_HCOUNTER counter = nullptr;
  LONGLONG value = -1;
  const std::u16string counterPath =
      u"\\" + StoreCounters::Object() + u"(*)\\" + StoreCounters::Names()[StoreCounters::LogicalReads];
  if (PdhOpenQueryW(nullptr, 0, &query) != ERROR_SUCCESS) return -1;
  DWORD size = 0, count = 0;
  if (PdhAddEnglishCounterW(query, counterPath.c_str(), 0, &counter) == ERROR_SUCCESS &&
      PdhCollectQueryData(query) == ERROR_SUCCESS &&
      PdhGetFormattedCounterArrayW(counter, PDH_FMT_LARGE, &size, &count, nullptr) == PDH_MORE_DATA) {
    std::vector<uint8_t> buffer(size);
    auto* items = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(buffer.data());
    if (PdhGetFormattedCounterArrayW(counter, PDH_FMT_LARGE, &size, &count, items) == ERROR_SUCCESS) {
      for (DWORD i = 0; i < count; ++i) {
        if (WideToUtf8(items[i].szName) == instance) value = items[i].FmtValue.largeValue;
      }
    }
  }
  PdhCloseQuery(query);
  return value;
}
