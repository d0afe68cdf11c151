// The indexes of ended versions, the same in both back ends: attribute values by item, name, level and end, and
// links by either end, role, the other end, link object, level and end, for reads at a past moment (the version
// valid then is the first of its level, or its link's, that ends after it, found without reading those written
// since). Each back end makes them with its tables, and at the first open of a store from before them.
#pragma once

#include <cstddef>
#include <string>

inline constexpr const char* kStoreHistoryIndexNames[] = {"attrs_history", "links_ended_parent", "links_ended_child"};
inline constexpr size_t kStoreHistoryIndexCount = std::size(kStoreHistoryIndexNames);

inline constexpr char kStoreHistoryIndexes[] =
    "CREATE INDEX IF NOT EXISTS attrs_history ON attrs(item, namekey, level, vto) WHERE vto < 1e9;"
    "CREATE INDEX IF NOT EXISTS links_ended_parent ON links(parent, role, child, lobj, level, vto) WHERE vto < 1e9;"
    "CREATE INDEX IF NOT EXISTS links_ended_child ON links(child, role, parent, lobj, level, vto) WHERE vto < 1e9;";

// The names as a list of SQL string literals: "'attrs_history', 'links_ended_parent', ...".
inline std::string StoreHistoryIndexList() {
  std::string list;
  for (const char* name : kStoreHistoryIndexNames) list += (list.empty() ? "'" : ", '") + std::string(name) + "'";
  return list;
}
