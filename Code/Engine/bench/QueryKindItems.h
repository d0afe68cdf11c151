// The items both query-kind benchmarks select from (QueryKinds_bench.cpp on the embedded store and plain SQLite,
// PgQueryKinds_bench.cpp on a server store and plain libpq), so that the two measure the same rows: item n has
// an integer Set._N = n, Set._G = n % 10, a date Set._D and a text Set._S, and every third item hangs from one
// folder over the link class of the filter path.
#pragma once

#include "PathParser.h"
#include "Store.h"

#include <Com/OleAuto.h>

#include <cstdint>
#include <string>

namespace query_kinds {

inline GUID ItemId(uint32_t n) {
  GUID g{};
  g.Data1 = n;
  g.Data2 = 0xAB;
  return g;
}

inline std::u16string TextOf(uint32_t n) {
  std::string s = "Name " + std::to_string(n % 100) + " " + std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// The link class of the filter path and the parent every third item hangs from.
inline constexpr const char16_t* kFolderClass = u"XC4800880716F11D1B47B000000000000";
inline constexpr const char16_t* kFilterPath = u"?*XC4800880716F11D1B47B000000000000%.Set._G";
inline constexpr const char16_t* kFilterPathN = u"?*XC4800880716F11D1B47B000000000000%.Set._N";

inline GUID FolderClass() {
  GUID role{};
  PathParser::ParseIdText(kFolderClass, &role);
  return role;
}

inline GUID FolderId() {
  GUID g = ItemId(0);
  g.Data2 = 0xF0;
  return g;
}

inline bool InFolder(uint32_t n) { return n % 3 == 0; }

// Item n with its link and values, written through the engine (the folder is created first, by the caller).
inline void WriteItem(StoreTransaction* t, uint32_t n) {
  const GUID id = ItemId(n);
  t->CreateItem(id, GUID{});
  if (InFolder(n)) t->AddLink(StoreLinkKey{FolderId(), id, GUID_NULL, FolderClass()}, 0xFFFF, 7, {});
  StoreValue number, group, date, text;
  number.vt = VT_I4, number.i = n;
  group.vt = VT_I4, group.i = n % 10;
  date.vt = VT_DATE, date.d = 40000 + n / 10.0;
  text.vt = VT_BSTR, text.s = TextOf(n);
  t->WriteAttribute(id, u"Set._N", 0, {}, number);
  t->WriteAttribute(id, u"Set._G", 0, {}, group);
  t->WriteAttribute(id, u"Set._D", 0, {}, date);
  t->WriteAttribute(id, u"Set._S", 0, {}, text);
}

}  // namespace query_kinds
