#include "SqliteRows.h"

#include "DataServerCheck.h"
#include "StoreLinkColumns.h"

#include <Base/Utf.h>
#include <Com/AutomationTypes.h>
#include <Com/ErrorInfo.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

const GUID kNull{};

// Present reads ask for rows with vto > this, which only the current versions (vto = kStoreForever) satisfy.
double SqlMoment(Moment m) { return m >= kStoreForever ? kStoreForever - 1 : m; }

void BindGuid(sqlite3_stmt* st, int k, const GUID& g) { sqlite3_bind_blob(st, k, &g, sizeof g, SQLITE_TRANSIENT); }

// attrs.level: the context-free level is stored as an empty BLOB, which keeps most attribute rows and their
// index entries 16 bytes shorter per copy. ColumnGuid reads it back as GUID_NULL.
void BindLevel(sqlite3_stmt* st, int k, const GUID& level) {
  if (level == kNull) {
    sqlite3_bind_zeroblob(st, k, 0);
  } else {
    BindGuid(st, k, level);
  }
}

GUID ColumnGuid(sqlite3_stmt* st, int k) {
  GUID g{};
  if (sqlite3_column_bytes(st, k) == sizeof g) std::memcpy(&g, sqlite3_column_blob(st, k), sizeof g);
  return g;
}

void BindText(sqlite3_stmt* st, int k, const std::u16string& s) { StoreBindText(st, k, s); }


bool IsFloatType(uint16_t vt) { return vt == VT_R4 || vt == VT_R8 || vt == VT_DATE; }

void BindValue(sqlite3_stmt* st, int k, const StoreValue& v) {
  if (v.IsNone()) {
    sqlite3_bind_null(st, k);
  } else if (v.vt == VT_BSTR) {
    BindText(st, k, v.s);
  } else if (v.vt == (VT_ARRAY | VT_UI1)) {
    sqlite3_bind_blob(st, k, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
  } else if (IsFloatType(v.vt)) {
    sqlite3_bind_double(st, k, v.d);
  } else {
    sqlite3_bind_int64(st, k, v.i);
  }
}

// A text column into out (cleared first). Most texts are ASCII: those are widened here; any other text is
// decoded here too, not by SQLite, whose conversion turns U+FFFE and U+FFFF into U+FFFD.
void ReadColumnText(sqlite3_stmt* st, int k, std::u16string* out) {
  const auto* utf8 = sqlite3_column_text(st, k);
  const int size = sqlite3_column_bytes(st, k);
  out->clear();
  if (!utf8) return;
  out->resize(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    if (utf8[i] >= 0x80) {
      *out = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(utf8), static_cast<size_t>(size)));
      return;
    }
    (*out)[i] = utf8[i];
  }
}

std::u16string ColumnText(sqlite3_stmt* st, int k) {
  std::u16string text;
  ReadColumnText(st, k, &text);
  return text;
}

// Reads into out, reusing the memory it holds (a text or byte array of the previous row).
void ReadColumnValue(sqlite3_stmt* st, int vtColumn, int valColumn, StoreValue* out) {
  StoreValue& v = *out;
  v.vt = static_cast<uint16_t>(sqlite3_column_int(st, vtColumn));
  v.i = 0;
  v.d = 0;
  v.s.clear();
  v.bytes.clear();
  if (v.vt == VT_BSTR) {
    ReadColumnText(st, valColumn, &v.s);
  } else if (v.vt == (VT_ARRAY | VT_UI1)) {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, valColumn));
    v.bytes.assign(p, p + sqlite3_column_bytes(st, valColumn));
  } else if (IsFloatType(v.vt)) {
    v.d = sqlite3_column_double(st, valColumn);
  } else if (v.vt != VT_EMPTY) {
    v.i = sqlite3_column_int64(st, valColumn);
  }
}

StoreValue ColumnValue(sqlite3_stmt* st, int vtColumn, int valColumn) {
  StoreValue v;
  ReadColumnValue(st, vtColumn, valColumn, &v);
  return v;
}

// The columns ReadLinkRow reads, of the links table.
constexpr char kLinkRowRead[] =
    "SELECT parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, kind, vfrom, rowid "
    "FROM links";

StoreLink ReadLinkRow(sqlite3_stmt* st) {
  StoreLink l = ReadLinkColumns(st, ColumnGuid);
  l.order = static_cast<uint64_t>(sqlite3_column_int64(st, 13));
  return l;
}

HRESULT Step(Store& s, sqlite3_stmt* st, const char* what) {
  if (!st) return KSCI_E_UNEXPECTED;
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : s.SqlError(rc, what);
}

}  // namespace

StoreValue StoreColumnValue(sqlite3_stmt* st, int vtColumn, int valColumn) { return ColumnValue(st, vtColumn, valColumn); }
void StoreReadColumnValue(sqlite3_stmt* st, int vtColumn, int valColumn, StoreValue* out) {
  ReadColumnValue(st, vtColumn, valColumn, out);
}

// Other texts than ASCII are encoded here as well, not by SQLite, whose conversion takes the unit after a lone
// surrogate into it (the store refuses such texts before they reach a statement, StoreCheckText).
void StoreBindText(sqlite3_stmt* st, int k, const std::u16string& s) {
  char small[128];
  std::string large;
  char* narrow = small;
  if (s.size() > sizeof small) large.resize(s.size()), narrow = large.data();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0x80) {
      const std::string utf8 = WideToUtf8(s);
      sqlite3_bind_text(st, k, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      return;
    }
    narrow[i] = static_cast<char>(s[i]);
  }
  sqlite3_bind_text(st, k, narrow, static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

std::u16string StoreColumnText(sqlite3_stmt* st, int k) { return ColumnText(st, k); }

// ---- reads ------------------------------------------------------------------------------------------------

HRESULT SqliteRows::ReadItem(const GUID& id, Moment m, bool* found, StoreItem* out) {
  *found = false;
  auto lock = store_.ReadLock();
  sqlite3_stmt* st =
      store_.Prepare("SELECT class, state, locked, created FROM items WHERE id=?1 AND vto>?2 AND vfrom<=?2");
  if (!st) return KSCI_E_UNEXPECTED;
  BindGuid(st, 1, id);
  sqlite3_bind_double(st, 2, SqlMoment(m));
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    *found = true;
    out->id = id;
    out->classId = ColumnGuid(st, 0);
    out->state = static_cast<uint16_t>(sqlite3_column_int(st, 1));
    out->locked = sqlite3_column_int(st, 2) != 0;
    out->created = sqlite3_column_double(st, 3);
  }
  sqlite3_reset(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "reading an item");
}

HRESULT SqliteRows::ListItems(const GUID* classId, Moment m, std::vector<GUID>* out) {
  auto lock = store_.ReadLock();
  // In the order of an index: the current rows of every item read from items_id alone.
  const bool present = m >= kStoreForever;
  sqlite3_stmt* st = store_.Prepare(
      classId ? "SELECT id FROM items WHERE class=?2 AND vto>?1 AND vfrom<=?1 ORDER BY id"
              : (present ? "SELECT id FROM items WHERE vto>=1e9 ORDER BY id"
                         : "SELECT id FROM items WHERE vto>?1 AND vfrom<=?1 ORDER BY id"));
  if (!st) return KSCI_E_UNEXPECTED;
  if (classId || !present) sqlite3_bind_double(st, 1, SqlMoment(m));
  if (classId) BindGuid(st, 2, *classId);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) out->push_back(ColumnGuid(st, 0));
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "listing items");
}

HRESULT SqliteRows::ListItemsEverWithAttribute(const std::u16string& key, std::set<GUID>* out) {
  auto lock = store_.ReadLock();
  sqlite3_stmt* st = store_.Prepare("SELECT DISTINCT item FROM attrs WHERE namekey=?1");
  if (!st) return KSCI_E_UNEXPECTED;
  BindText(st, 1, key);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) out->insert(ColumnGuid(st, 0));
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "listing the items of an attribute");
}

HRESULT SqliteRows::ReadAttributeRows(const GUID& item, const std::u16string& key, Moment m,
                                      std::map<GUID, StoreAttribute>* rows) {
  if (m < kStoreForever) {
    Store::ReadScope snapshot(store_);
    return ReadAttributeRowsHeld(item, key, m, rows);
  }
  auto lock = store_.ReadLock();
  return ReadAttributeRowsHeld(item, key, m, rows);
}

HRESULT SqliteRows::ReadAttributeRowsHeld(const GUID& item, const std::u16string& key, Moment m,
                                          std::map<GUID, StoreAttribute>* rows) {
  // The current rows (at a past moment, those that began by then), through the table's key.
  sqlite3_stmt* st = store_.Prepare(
      m >= kStoreForever
          ? "SELECT name, level, mode, vt, val, vfrom FROM attrs WHERE item=?1 AND namekey=?2 AND vto>?3 AND vfrom<=?3"
          : "SELECT name, level, mode, vt, val, vfrom FROM attrs WHERE item=?1 AND namekey=?2 AND vto>=1e9 AND "
            "vfrom<=?3");
  if (!st) return KSCI_E_UNEXPECTED;
  BindGuid(st, 1, item);
  BindText(st, 2, key);
  sqlite3_bind_double(st, 3, SqlMoment(m));
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    StoreAttribute a{ColumnText(st, 0), ColumnGuid(st, 1), sqlite3_column_int(st, 2), ColumnValue(st, 3, 4),
                     sqlite3_column_double(st, 5)};
    (*rows)[a.level] = std::move(a);
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE || m >= kStoreForever) return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "reading an attribute");
  // At a past moment, per level of the ended rows (attrs_history, level by level), the first that ends after it,
  // if it began by then: the versions written since are never read. (Statements of their own rather than one
  // with a recursive part, whose queue table would cost an allocation of its own per read.)
  for (std::optional<GUID> level;;) {
    st = store_.Prepare(level ? "SELECT level FROM attrs WHERE item=?1 AND namekey=?2 AND vto<1e9 AND level>?3 "
                                "ORDER BY level LIMIT 1"
                              : "SELECT level FROM attrs WHERE item=?1 AND namekey=?2 AND vto<1e9 ORDER BY level LIMIT 1");
    if (!st) return KSCI_E_UNEXPECTED;
    BindGuid(st, 1, item);
    BindText(st, 2, key);
    if (level) BindLevel(st, 3, *level);
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) level = ColumnGuid(st, 0);
    sqlite3_reset(st);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "reading an attribute");
    st = store_.Prepare(
        "SELECT name, level, mode, vt, val, vfrom FROM attrs INDEXED BY attrs_history WHERE item=?1 AND namekey=?2 "
        "AND level=?3 AND vto>?4 AND vto<1e9 ORDER BY vto LIMIT 1");
    if (!st) return KSCI_E_UNEXPECTED;
    BindGuid(st, 1, item);
    BindText(st, 2, key);
    BindLevel(st, 3, *level);
    sqlite3_bind_double(st, 4, m);
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_double(st, 5) <= m) {
      StoreAttribute a{ColumnText(st, 0), ColumnGuid(st, 1), sqlite3_column_int(st, 2), ColumnValue(st, 3, 4),
                       sqlite3_column_double(st, 5)};
      (*rows)[a.level] = std::move(a);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return store_.SqlError(rc, "reading an attribute");
  }
}

HRESULT SqliteRows::ListAttributeRows(const GUID& item, Moment m, const Moment* since, const AttributeFn& fn) {
  Store::ReadScope snapshot(store_);
  if (m < kStoreForever) return ListPastAttributeRows(item, m, since, fn);
  return ListCurrentAttributeRows(item, since, fn);
}

HRESULT SqliteRows::ListCurrentAttributeRows(const GUID& item, const Moment* since, const AttributeFn& fn) {
  // The item's rows in the table's key (name, end, level) from a name's current versions on: a name's ended
  // versions come before its current ones, so at the first ended row met the read seeks past that name's ended
  // rows instead of reading them. An item without history is one pass; one with a long history costs a seek per
  // name that has one, never a read of every version.
  std::u16string from;  // the name whose current rows come next ("" before every name)
  for (;;) {
    sqlite3_stmt* st = store_.Prepare(
        "SELECT namekey, name, level, mode, vt, val, vfrom, vto FROM attrs WHERE item=?1 AND (namekey, vto) >= "
        "(?2, 1e9) ORDER BY namekey, vto, level");
    if (!st) return KSCI_E_UNEXPECTED;
    BindGuid(st, 1, item);
    BindText(st, 2, from);
    bool seek = false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (sqlite3_column_double(st, 7) < kStoreForever) {
        from = ColumnText(st, 0), seek = true;
        break;
      }
      if (since && sqlite3_column_double(st, 6) <= *since) continue;
      fn(ColumnText(st, 0), StoreAttribute{ColumnText(st, 1), ColumnGuid(st, 2), sqlite3_column_int(st, 3),
                                           ColumnValue(st, 4, 5), sqlite3_column_double(st, 6)});
    }
    sqlite3_reset(st);
    if (!seek) return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "listing attributes");
  }
}

HRESULT SqliteRows::ListPastAttributeRows(const GUID& item, Moment m, const Moment* since, const AttributeFn& fn) {
  // Name by name (each the next of the item's in the table's key), each read as ReadAttributeRows reads one: a
  // pass over the item's rows would read every version written since the moment.
  for (std::optional<std::u16string> key;;) {
    sqlite3_stmt* st = store_.Prepare(key ? "SELECT namekey FROM attrs WHERE item=?1 AND namekey>?2 ORDER BY namekey "
                                            "LIMIT 1"
                                          : "SELECT namekey FROM attrs WHERE item=?1 ORDER BY namekey LIMIT 1");
    if (!st) return KSCI_E_UNEXPECTED;
    BindGuid(st, 1, item);
    if (key) BindText(st, 2, *key);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) key = ColumnText(st, 0);
    sqlite3_reset(st);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "listing attributes");
    std::map<GUID, StoreAttribute> rows;
    HRESULT hr = ReadAttributeRowsHeld(item, *key, m, &rows);
    if (FAILED(hr)) return hr;
    for (auto& [level, a] : rows) {
      if (!since || a.written > *since) fn(std::u16string(*key), std::move(a));
    }
  }
}

HRESULT SqliteRows::ListLevelAttributeRows(const GUID& item, const GUID& level, const AttributeFn& fn) {
  auto lock = store_.ReadLock();
  sqlite3_stmt* st =
      store_.Prepare("SELECT namekey, name, mode, vt, val, vfrom FROM attrs WHERE item=?1 AND level=?2 AND vto=1e9");
  if (!st) return KSCI_E_UNEXPECTED;
  BindGuid(st, 1, item);
  BindLevel(st, 2, level);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    fn(ColumnText(st, 0), StoreAttribute{ColumnText(st, 1), level, sqlite3_column_int(st, 2), ColumnValue(st, 3, 4),
                                         sqlite3_column_double(st, 5)});
  }
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "moving a level");
}

HRESULT SqliteRows::ReadPastLinkRows(const StoreLinkFilter& filter, Moment m,
                                     std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) {
  // One end given (the parent's, else the child's): the current rows that began by then, role by role (the end's
  // index holds each role's ended rows before its current ones), and per link of the ended rows (links_ended_parent
  // or _child, each the next after the last) the first that ends after the moment, if it began by then: the
  // versions written since are never read.
  const bool byParent = filter.parent.has_value();
  const std::string end = byParent ? "parent" : "child", other = byParent ? "child" : "parent";
  const std::string ended = " INDEXED BY links_ended_" + end;
  // ?1 the moment, ?2 the end, ?3-?5 the filter's other fields, ?6-?9 a role or a link's identity.
  std::string fields;
  if (byParent && filter.child) fields += " AND child=?3";
  if (filter.linkObject) fields += " AND lobj=?4";
  if (filter.role) fields += " AND role=?5";
  const std::string identity = "role, " + other + ", lobj, level";
  // Every statement's text, made once: each loop below runs its two over and over, with new values bound.
  const std::string current = std::string(kLinkRowRead) + " WHERE " + end + "=?2 AND vto>=1e9 AND vfrom<=?1" + fields;
  const std::string currentOfRole = current + " AND role=?6";
  const std::string firstRole = "SELECT role FROM links WHERE " + end + "=?2 ORDER BY role LIMIT 1";
  const std::string nextRole = "SELECT role FROM links WHERE " + end + "=?2 AND role>?6 ORDER BY role LIMIT 1";
  // The link after the last: the next level of the same role, other end and link object, else the next link object,
  // and so on, each a seek in the index (the first arm that finds one ends the statement). A comparison of the
  // identity as one row value would not seek: SQLite narrows on its first column only and reads every version
  // of the rest.
  const std::string ofEnded = "SELECT * FROM (SELECT " + identity + " FROM links" + ended + " WHERE " + end +
                              "=?2 AND vto<1e9" + fields;
  const std::string firstEnded = ofEnded + " ORDER BY " + identity + " LIMIT 1)";
  const std::string nextEnded =
      ofEnded + " AND role=?6 AND " + other + "=?7 AND lobj=?8 AND level>?9 ORDER BY level LIMIT 1) UNION ALL " +
      ofEnded + " AND role=?6 AND " + other + "=?7 AND lobj>?8 ORDER BY lobj, level LIMIT 1) UNION ALL " + ofEnded +
      " AND role=?6 AND " + other + ">?7 ORDER BY " + other + ", lobj, level LIMIT 1) UNION ALL " + ofEnded +
      " AND role>?6 ORDER BY " + identity + " LIMIT 1) LIMIT 1";
  const std::string endedOfLink = std::string(kLinkRowRead) + ended + " WHERE " + end + "=?2 AND role=?6 AND " +
                                  other + "=?7 AND lobj=?8 AND level=?9 AND vto>?1 AND vto<1e9 ORDER BY vto LIMIT 1";
  std::vector<std::string> bound;  // ?6-?9 as stored (a role; a link's identity)
  auto step = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) -> HRESULT {
    sqlite3_stmt* st = store_.Prepare(sql.c_str());
    if (!st) return KSCI_E_UNEXPECTED;
    sqlite3_bind_double(st, 1, m);
    BindGuid(st, 2, byParent ? *filter.parent : *filter.child);
    if (byParent && filter.child) BindGuid(st, 3, *filter.child);
    if (filter.linkObject) BindGuid(st, 4, *filter.linkObject);
    if (filter.role) BindGuid(st, 5, *filter.role);
    for (size_t i = 0; i < bound.size(); ++i)
      sqlite3_bind_blob(st, static_cast<int>(6 + i), bound[i].data(), static_cast<int>(bound[i].size()),
                        SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "reading links");
  };
  auto blob = [](sqlite3_stmt* st, int k) {
    return std::string(static_cast<const char*>(sqlite3_column_blob(st, k)), sqlite3_column_bytes(st, k));
  };
  auto add = [&](sqlite3_stmt* st) {
    if (sqlite3_column_double(st, 12) > m) return;
    StoreLink l = ReadLinkRow(st);
    (*rows)[{l.key, l.level}] = l;
  };
  HRESULT hr = S_OK;
  if (filter.role) {
    hr = step(current, add);
  } else {
    for (bool first = true;; first = false) {
      bool found = false;
      hr = step(first ? firstRole : nextRole, [&](sqlite3_stmt* st) { found = true, bound = {blob(st, 0)}; });
      if (FAILED(hr) || !found) break;
      hr = step(currentOfRole, add);
      if (FAILED(hr)) break;
    }
  }
  bound.clear();
  for (bool first = true; SUCCEEDED(hr); first = false) {
    bool found = false;
    hr = step(first ? firstEnded : nextEnded,
              [&](sqlite3_stmt* st) { found = true, bound = {blob(st, 0), blob(st, 1), blob(st, 2), blob(st, 3)}; });
    if (FAILED(hr) || !found) break;
    hr = step(endedOfLink, add);
  }
  return hr;
}

HRESULT SqliteRows::ReadCurrentLinkRows(const StoreLinkFilter& filter,
                                        std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) {
  // The end's index (the child's when given, as ReadLinkRows steers) holds each role's ended rows before its
  // current ones: the rows are read in its order from a role's current ones on, and at the first ended row met the
  // read seeks past that role's ended rows instead of reading them (a seek per role with history, never a read of
  // every version).
  const std::string end = filter.child ? "child" : "parent";
  std::string sql = std::string("SELECT parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, "
                                "kind, vfrom, rowid, vto FROM links WHERE ") +
                    end + "=?1 AND (role, vto) >= (?2, 1e9)";
  if (filter.child && filter.parent) sql += " AND +parent=?3";
  if (filter.linkObject) sql += " AND +lobj=?4";
  sql += " ORDER BY role, vto";
  std::string from;  // the role whose current rows come next, as stored ("" before every role)
  for (;;) {
    sqlite3_stmt* st = store_.Prepare(sql.c_str());
    if (!st) return KSCI_E_UNEXPECTED;
    BindGuid(st, 1, filter.child ? *filter.child : *filter.parent);
    sqlite3_bind_blob(st, 2, from.data(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
    if (filter.child && filter.parent) BindGuid(st, 3, *filter.parent);
    if (filter.linkObject) BindGuid(st, 4, *filter.linkObject);
    bool seek = false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (sqlite3_column_double(st, 14) < kStoreForever) {
        from.assign(static_cast<const char*>(sqlite3_column_blob(st, 3)), sqlite3_column_bytes(st, 3));
        seek = true;
        break;
      }
      StoreLink l = ReadLinkRow(st);
      (*rows)[{l.key, l.level}] = l;
    }
    sqlite3_reset(st);
    if (!seek) return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "reading links");
  }
}

HRESULT SqliteRows::ReadLinkRows(const StoreLinkFilter& filter, Moment m,
                                 std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) {
  if (m < kStoreForever && (filter.parent || filter.child)) {
    Store::ReadScope snapshot(store_);
    return ReadPastLinkRows(filter, m, rows);
  }
  if (!filter.role && (filter.parent || filter.child)) {
    Store::ReadScope snapshot(store_);
    return ReadCurrentLinkRows(filter, rows);
  }
  std::string sql = std::string(kLinkRowRead) + " WHERE vto>?1 AND vfrom<=?1";
  // Steer SQLite to the most selective index: an item has few parents, a parent may have millions of
  // children, and most links have no link object, so lobj=? alone matches nearly every row. A "+" keeps a
  // column's test out of index selection.
  if (filter.parent) sql += filter.child ? " AND +parent=?2" : " AND parent=?2";
  if (filter.child) sql += " AND child=?3";
  if (filter.linkObject) sql += (filter.parent || filter.child) ? " AND +lobj=?4" : " AND lobj=?4";
  if (filter.role) sql += " AND role=?5";
  auto lock = store_.ReadLock();
  sqlite3_stmt* st = store_.Prepare(sql.c_str());
  if (!st) return KSCI_E_UNEXPECTED;
  sqlite3_bind_double(st, 1, SqlMoment(m));
  if (filter.parent) BindGuid(st, 2, *filter.parent);
  if (filter.child) BindGuid(st, 3, *filter.child);
  if (filter.linkObject) BindGuid(st, 4, *filter.linkObject);
  if (filter.role) BindGuid(st, 5, *filter.role);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    StoreLink l = ReadLinkRow(st);
    (*rows)[{l.key, l.level}] = l;
  }
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "reading links");
}

HRESULT SqliteRows::ReadLinkRowsOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*end,
                                       const std::vector<GUID>& ids, Moment m, std::vector<LinkRows>* rows) {
  Store::ReadScope snapshot(store_);
  return StoreRows::ReadLinkRowsOfEach(filter, end, ids, m, rows);
}

// ---- moments and the commit's writes ----------------------------------------------------------------------

HRESULT SqliteRows::ReadLastMoment(Moment* out) {
  *out = 0;
  auto lock = store_.ReadLock();
  sqlite3_stmt* st = store_.Prepare("SELECT value FROM meta WHERE key='lastmoment'");
  if (!st) return KSCI_E_UNEXPECTED;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) *out = sqlite3_column_double(st, 0);
  sqlite3_reset(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "reading the last moment");
}

HRESULT SqliteRows::StampCommit(Moment* out) {
  Moment last = 0;
  HRESULT hr = ReadLastMoment(&last);
  if (FAILED(hr)) return hr;
  const Moment m = std::max(StoreNow(), last + kStoreMomentStep);
  sqlite3_stmt* st = store_.Prepare("UPDATE meta SET value=?1 WHERE key='lastmoment'");
  if (!st) return KSCI_E_UNEXPECTED;
  sqlite3_bind_double(st, 1, m);
  hr = Step(store_, st, "stamping the commit");
  if (SUCCEEDED(hr)) *out = m;
  return hr;
}

// A version changed after `since` ends after it (vto > since, the index's range): either it ended then, or it is
// the current one and began then. The key's range holds only the recent versions, however long the history.
namespace {

// Whether one of the versions the statement answers (vfrom, vto in columns 0 and 1) began or ended after since at
// a moment of another commit than own's; *rc: the statement's last step.
bool ChangedByOthers(sqlite3_stmt* st, Moment since, const std::vector<Moment>& own, int* rc) {
  auto others = [&](Moment m) { return m > since && m < kStoreForever && !std::binary_search(own.begin(), own.end(), m); };
  bool changed = false;
  while (!changed && (*rc = sqlite3_step(st)) == SQLITE_ROW) {
    changed = others(sqlite3_column_double(st, 0)) || others(sqlite3_column_double(st, 1));
  }
  if (changed) *rc = SQLITE_DONE;
  sqlite3_reset(st);
  return changed;
}

}  // namespace

HRESULT SqliteRows::FindAttributeChangedSince(const std::vector<AttributeRef>& rows, Moment since,
                                              const std::vector<Moment>& own, ptrdiff_t* changed) {
  *changed = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    sqlite3_stmt* st = store_.Prepare(
        "SELECT vfrom, vto FROM attrs WHERE item=?1 AND namekey=?2 AND vto > ?4 AND level=?3 AND "
        "(vto < 1e9 OR vfrom > ?4)");
    if (!st) return KSCI_E_UNEXPECTED;
    BindGuid(st, 1, rows[i].item);
    BindText(st, 2, rows[i].key);
    BindLevel(st, 3, rows[i].level);
    sqlite3_bind_double(st, 4, since);
    int rc = SQLITE_DONE;
    if (ChangedByOthers(st, since, own, &rc)) {
      *changed = static_cast<ptrdiff_t>(i);
      return S_OK;
    }
    if (rc != SQLITE_DONE) return store_.SqlError(rc, "checking for newer values");
  }
  return S_OK;
}

HRESULT SqliteRows::FindLinkChangedSince(const std::vector<LinkRef>& links, Moment since,
                                         const std::vector<Moment>& own, ptrdiff_t* changed) {
  *changed = -1;
  for (size_t i = 0; i < links.size(); ++i) {
    const auto& [key, level] = links[i];
    sqlite3_stmt* st = store_.Prepare(
        "SELECT vfrom, vto FROM links WHERE child=?2 AND role=?4 AND parent=?1 AND lobj=?3 AND level=?5 AND "
        "vto > ?6 AND (vto < 1e9 OR vfrom > ?6)");
    if (!st) return KSCI_E_UNEXPECTED;
    BindGuid(st, 1, key.parent), BindGuid(st, 2, key.child), BindGuid(st, 3, key.linkObject);
    BindGuid(st, 4, key.role), BindGuid(st, 5, level);
    sqlite3_bind_double(st, 6, since);
    int rc = SQLITE_DONE;
    if (ChangedByOthers(st, since, own, &rc)) {
      *changed = static_cast<ptrdiff_t>(i);
      return S_OK;
    }
    if (rc != SQLITE_DONE) return store_.SqlError(rc, "checking for newer links");
  }
  return S_OK;
}

HRESULT SqliteRows::BeginCommit() {
  int rc = sqlite3_exec(store_.Db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? S_OK : store_.SqlError(rc, "beginning the commit");
}

HRESULT SqliteRows::EndCommit(bool keep) {
  if (keep) {
    int rc = sqlite3_exec(store_.Db(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return S_OK;
    HRESULT hr = store_.SqlError(rc, "committing");
    sqlite3_exec(store_.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
    return hr;
  }
  sqlite3_exec(store_.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
  return S_OK;
}

// A commit of a group inside a savepoint of its own. Inside one, SQLite keeps the former content of every page the
// commit changes in a statement journal, which is why a commit alone in its group goes without (Store::WriteGroup).
HRESULT SqliteRows::BeginMember() {
  int rc = sqlite3_exec(store_.Db(), "SAVEPOINT member", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? S_OK : store_.SqlError(rc, "beginning a commit of the group");
}

HRESULT SqliteRows::EndMember(bool keep) {
  if (keep) {
    int rc = sqlite3_exec(store_.Db(), "RELEASE member", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? S_OK : store_.SqlError(rc, "ending a commit of the group");
  }
  if (CommitLost()) return S_OK;
  sqlite3_exec(store_.Db(), "ROLLBACK TO member", nullptr, nullptr, nullptr);
  int rc = sqlite3_exec(store_.Db(), "RELEASE member", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? S_OK : store_.SqlError(rc, "dropping a commit of the group");
}

// SQLite rolls the whole transaction back by itself after a full disk or an I/O error.
bool SqliteRows::CommitLost() { return sqlite3_get_autocommit(store_.Db()) != 0; }

HRESULT SqliteRows::ItemIsCurrent(const GUID& id, bool* current) {
  sqlite3_stmt* st = store_.Prepare("SELECT 1 FROM items WHERE id=?1 AND vto=1e9");
  if (!st) return KSCI_E_UNEXPECTED;
  BindGuid(st, 1, id);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return store_.SqlError(rc, "checking for conflicts");
  *current = rc == SQLITE_ROW;
  return S_OK;
}

HRESULT SqliteRows::PurgeItemRows(const GUID& id) {
  static const char* const kSql[] = {"DELETE FROM items WHERE id=?1", "DELETE FROM attrs WHERE item=?1",
                                     "DELETE FROM links WHERE parent=?1", "DELETE FROM links WHERE child=?1",
                                     "DELETE FROM links WHERE lobj=?1"};
  for (const char* sql : kSql) {
    sqlite3_stmt* st = store_.Prepare(sql);
    if (st) BindGuid(st, 1, id);
    HRESULT hr = Step(store_, st, "purging an item");
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT SqliteRows::WriteItemRow(const StoreItem& item, bool fresh, Moment commit) {
  sqlite3_stmt* st = nullptr;
  if (!fresh) {
    st = store_.Prepare("UPDATE items SET vto=?2 WHERE id=?1 AND vto=1e9");
    if (st) BindGuid(st, 1, item.id), sqlite3_bind_double(st, 2, commit);
    HRESULT hr = Step(store_, st, "writing an item");
    if (FAILED(hr)) return hr;
  }
  st = store_.Prepare("INSERT INTO items VALUES(?1, ?2, ?3, ?4, ?5, ?6, 1e9)");
  if (st) {
    BindGuid(st, 1, item.id);
    BindGuid(st, 2, item.classId);
    sqlite3_bind_int(st, 3, item.state);
    sqlite3_bind_int(st, 4, item.locked ? 1 : 0);
    sqlite3_bind_double(st, 5, item.created);
    sqlite3_bind_double(st, 6, commit);
  }
  return Step(store_, st, "writing an item");
}

HRESULT SqliteRows::WriteAttributeRow(const GUID& item, const std::u16string& key, const StoreAttribute& a,
                                      bool fresh, Moment commit) {
  if (!fresh) {
    sqlite3_stmt* st = store_.Prepare("UPDATE attrs SET vto=?4 WHERE item=?1 AND namekey=?2 AND level=?3 AND vto=1e9");
    if (st) BindGuid(st, 1, item), BindText(st, 2, key), BindLevel(st, 3, a.level), sqlite3_bind_double(st, 4, commit);
    HRESULT hr = Step(store_, st, "writing an attribute");
    if (FAILED(hr) || a.removed) return hr;
  }
  if (a.removed) return S_OK;
  sqlite3_stmt* st = store_.Prepare("INSERT INTO attrs VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1e9)");
  if (st) {
    BindGuid(st, 1, item);
    BindText(st, 2, key);
    BindText(st, 3, a.name);
    BindLevel(st, 4, a.level);
    sqlite3_bind_int(st, 5, a.mode);
    sqlite3_bind_int(st, 6, a.value.vt);
    BindValue(st, 7, a.value);
    sqlite3_bind_double(st, 8, commit);
  }
  return Step(store_, st, "writing an attribute");
}

HRESULT SqliteRows::WriteLinkRow(const StoreLink& l, bool fresh, Moment commit) {
  if (!fresh) {
    sqlite3_stmt* st = store_.Prepare(
        "UPDATE links SET vto=?6 WHERE +parent=?1 AND role=?4 AND child=?2 AND +lobj=?3 AND level=?5 AND vto=1e9");
    if (st) {
      BindGuid(st, 1, l.key.parent), BindGuid(st, 2, l.key.child), BindGuid(st, 3, l.key.linkObject);
      BindGuid(st, 4, l.key.role), BindGuid(st, 5, l.level), sqlite3_bind_double(st, 6, commit);
    }
    HRESULT hr = Step(store_, st, "writing a link");
    if (FAILED(hr) || l.removed) return hr;
  }
  if (l.removed) return S_OK;
  sqlite3_stmt* st =
      store_.Prepare("INSERT INTO links VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 1e9)");
  if (st) {
    BindGuid(st, 1, l.key.parent), BindGuid(st, 2, l.key.child), BindGuid(st, 3, l.key.linkObject);
    BindGuid(st, 4, l.key.role), BindGuid(st, 5, l.level);
    sqlite3_bind_double(st, 6, l.created);
    sqlite3_bind_double(st, 7, l.deleted);
    BindGuid(st, 8, l.createdContext), BindGuid(st, 9, l.deletedContext);
    sqlite3_bind_int64(st, 10, l.word);
    sqlite3_bind_int64(st, 11, l.reserved);
    sqlite3_bind_int(st, 12, l.kind);
    sqlite3_bind_double(st, 13, commit);
  }
  return Step(store_, st, "writing a link");
}

HRESULT SqliteRows::WriteCounter(const GUID& owner, const std::u16string& name, uint32_t value, Moment commit) {
  sqlite3_stmt* st = store_.Prepare("INSERT OR REPLACE INTO counters(owner, name, value, moment) VALUES(?1, ?2, ?3, ?4)");
  if (st) BindGuid(st, 1, owner), BindText(st, 2, name), sqlite3_bind_int64(st, 3, value), sqlite3_bind_double(st, 4, commit);
  return Step(store_, st, "resetting a counter");
}

// ---- file steps, IDs, counters, catalogue -----------------------------------------------------------------

namespace {

// Runs body inside the Store's write transaction, holding the writing connection's lock.
template <typename Body>
HRESULT InWriteTransaction(Store& store, Body body) {
  auto lock = store.Lock();
  return store.InWriteTransaction(body);
}

// Runs body inside a write transaction of the side database (Store::CountersPath), which no commit of the store
// takes.
template <typename Body>
HRESULT InSideTransaction(Store& store, Body body) {
  auto lock = store.SideLock();
  return store.InWriteTransaction(body);
}

// A counter's value: the side database's row, unless the store's own row holds a reset committed after the one
// the side's row counts from (or there is no side row).
struct CounterRows {
  bool stored = false;  // the store's row: a reset, or a value from before resets had moments (moment 0)
  uint32_t storedValue = 0;
  double resetMoment = 0;
  bool side = false;  // the side database's row
  uint32_t sideValue = 0;
  double sideReset = 0;

  bool SideCounts() const { return side && !(stored && resetMoment > sideReset); }
  uint32_t Value() const { return SideCounts() ? sideValue : stored ? storedValue : 0; }
};

// Reads both rows of the counter; the caller holds the side database (SideLock). The store's row is read through
// a reading connection of the store, which never waits for a commit.
HRESULT ReadCounterRows(Store& store, const GUID& owner, const std::u16string& name, CounterRows* out) {
  *out = CounterRows{};
  sqlite3_stmt* st = store.Prepare("SELECT value, reset FROM counters WHERE owner=?1 AND name=?2");
  if (!st) return KSCI_E_UNEXPECTED;
  BindGuid(st, 1, owner);
  BindText(st, 2, name);
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) out->side = true, out->sideValue = static_cast<uint32_t>(sqlite3_column_int64(st, 0)),
                        out->sideReset = sqlite3_column_double(st, 1);
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return store.SqlError(rc, "reading a counter");
  auto read = store.ReadLock();
  st = store.Prepare("SELECT value, moment FROM counters WHERE owner=?1 AND name=?2");
  if (!st) return KSCI_E_UNEXPECTED;
  BindGuid(st, 1, owner);
  BindText(st, 2, name);
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) out->stored = true, out->storedValue = static_cast<uint32_t>(sqlite3_column_int64(st, 0)),
                        out->resetMoment = sqlite3_column_double(st, 1);
  sqlite3_reset(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? S_OK : store.SqlError(rc, "reading a counter");
}

// The next number of the ID sequence: the side database's, or the store's where that is higher (a store from
// before the side database, an import).
HRESULT ReadIdSequence(Store& store, sqlite3_int64* next) {
  *next = 0;
  for (bool side : {true, false}) {
    std::optional<Store::Access> read;
    if (!side) read.emplace(store.ReadLock());
    sqlite3_stmt* st = store.Prepare("SELECT value FROM meta WHERE key='idseq'");
    if (!st) return KSCI_E_UNEXPECTED;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) *next = std::max(*next, sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return store.SqlError(rc, "reserving IDs");
    if (!side && rc == SQLITE_DONE) return KSCI_E_INVALID_RECORD;
  }
  return S_OK;
}

std::string Utf8Column(sqlite3_stmt* st, int k) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, k));
  return text ? text : "";
}

}  // namespace

HRESULT SqliteRows::RecordSteps(const std::string& owner, const std::vector<StoreFileStep>& steps, int64_t* first,
                                int64_t* last) {
  *first = 0, *last = -1;
  sqlite3_stmt* st = store_.Prepare("INSERT INTO publications(owner, source, target) VALUES(?1, ?2, ?3)");
  if (!st) return KSCI_E_UNEXPECTED;
  for (const StoreFileStep& step : steps) {
    sqlite3_bind_text(st, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, step.source.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, step.target.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return store_.SqlError(rc, "recording file steps");
    *last = sqlite3_last_insert_rowid(store_.Db());
    if (*first == 0) *first = *last;
  }
  return S_OK;
}

HRESULT SqliteRows::ListSteps(std::vector<RecordedStep>* out) {
  out->clear();
  auto lock = store_.Lock();
  sqlite3_stmt* st = store_.Prepare("SELECT seq, owner, source, target FROM publications ORDER BY seq");
  if (!st) return KSCI_E_UNEXPECTED;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    out->push_back(RecordedStep{sqlite3_column_int64(st, 0), Utf8Column(st, 1), {Utf8Column(st, 2), Utf8Column(st, 3)}});
  }
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "reading recorded file steps");
}

HRESULT SqliteRows::ForgetSteps(int64_t first, int64_t last) {
  auto lock = store_.Lock();
  sqlite3_stmt* st = store_.Prepare("DELETE FROM publications WHERE seq BETWEEN ?1 AND ?2");
  if (!st) return KSCI_E_UNEXPECTED;
  sqlite3_bind_int64(st, 1, first);
  sqlite3_bind_int64(st, 2, last);
  return Step(store_, st, "forgetting published file steps");
}

HRESULT SqliteRows::ReserveIds(uint64_t count, uint64_t* first) {
  return InSideTransaction(store_, [&]() -> HRESULT {
    sqlite3_int64 next = 0;
    HRESULT hr = ReadIdSequence(store_, &next);
    if (FAILED(hr)) return hr;
    sqlite3_stmt* st = store_.Prepare("INSERT OR REPLACE INTO meta VALUES('idseq', ?1)");
    if (!st) return KSCI_E_UNEXPECTED;
    sqlite3_bind_int64(st, 1, next + static_cast<sqlite3_int64>(count));
    hr = Step(store_, st, "reserving IDs");
    if (SUCCEEDED(hr)) *first = static_cast<uint64_t>(next);
    return hr;
  });
}

HRESULT SqliteRows::ReadCounter(const GUID& owner, const std::u16string& name, uint32_t* value) {
  auto lock = store_.SideLock();
  CounterRows rows;
  HRESULT hr = ReadCounterRows(store_, owner, name, &rows);
  *value = SUCCEEDED(hr) ? rows.Value() : 0;
  return hr;
}

HRESULT SqliteRows::AdvanceCounter(const GUID& owner, const std::u16string& name, const uint32_t* from,
                                   uint32_t step, uint32_t* value) {
  return InSideTransaction(store_, [&]() -> HRESULT {
    // Read inside the side database's write transaction: a reset another client commits afterwards is seen by the
    // Next that follows this one.
    CounterRows rows;
    HRESULT hr = ReadCounterRows(store_, owner, name, &rows);
    if (FAILED(hr)) return hr;
    const uint32_t v = from ? *from : rows.Value();
    sqlite3_stmt* st = store_.Prepare("INSERT OR REPLACE INTO counters VALUES(?1, ?2, ?3, ?4)");
    if (!st) return KSCI_E_UNEXPECTED;
    BindGuid(st, 1, owner);
    BindText(st, 2, name);
    sqlite3_bind_int64(st, 3, static_cast<uint32_t>(v + step));
    sqlite3_bind_double(st, 4, std::max(rows.sideReset, rows.resetMoment));
    hr = Step(store_, st, "advancing a counter");
    if (SUCCEEDED(hr)) *value = static_cast<uint32_t>(v + step);
    return hr;
  });
}

HRESULT SqliteRows::RegisterAttribute(const std::u16string& key, const std::u16string& fullName, uint16_t vt,
                                      uint8_t flags) {
  auto lock = store_.Lock();
  sqlite3_stmt* st = store_.Prepare("INSERT OR REPLACE INTO catalogue VALUES(?1, ?2, ?3, ?4)");
  if (!st) return KSCI_E_UNEXPECTED;
  BindText(st, 1, key);
  BindText(st, 2, fullName);
  sqlite3_bind_int(st, 3, vt);
  sqlite3_bind_int(st, 4, flags);
  return Step(store_, st, "registering an attribute");
}

HRESULT SqliteRows::ListAttributeNames(std::vector<std::pair<std::u16string, uint16_t>>* out) {
  out->clear();
  auto lock = store_.Lock();
  sqlite3_stmt* st = store_.Prepare("SELECT name, vt FROM catalogue ORDER BY namekey");
  if (!st) return KSCI_E_UNEXPECTED;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    out->emplace_back(ColumnText(st, 0), static_cast<uint16_t>(sqlite3_column_int(st, 1)));
  }
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : store_.SqlError(rc, "listing attributes");
}

HRESULT SqliteRows::SetItemOption(const GUID& id, int32_t value) {
  auto lock = store_.Lock();
  sqlite3_stmt* st = store_.Prepare("INSERT OR REPLACE INTO options VALUES(?1, ?2)");
  if (!st) return KSCI_E_UNEXPECTED;
  BindGuid(st, 1, id);
  sqlite3_bind_int(st, 2, value);
  return Step(store_, st, "storing an item option");
}

HRESULT SqliteRows::DeclareProperty(const std::u16string& path, int32_t a, int32_t b) {
  auto lock = store_.Lock();
  sqlite3_stmt* st = store_.Prepare("INSERT OR REPLACE INTO declared VALUES(?1, ?2, ?3)");
  if (!st) return KSCI_E_UNEXPECTED;
  BindText(st, 1, path);
  sqlite3_bind_int(st, 2, a);
  sqlite3_bind_int(st, 3, b);
  return Step(store_, st, "declaring a property");
}

HRESULT SqliteRows::CheckRows(std::vector<std::string>* problems) {
  auto lock = store_.Lock();
  static const char* const kChecks[] = {
      "SELECT 'integrity: ' || integrity_check FROM pragma_integrity_check WHERE integrity_check <> 'ok'",
      "SELECT 'item with several current versions', id FROM items WHERE vto=1e9 GROUP BY id HAVING count(*) > 1",
      "SELECT 'attribute with several current versions' FROM attrs WHERE vto=1e9 "
      "GROUP BY item, namekey, level HAVING count(*) > 1",
      "SELECT 'link with several current versions' FROM links WHERE vto=1e9 "
      "GROUP BY parent, child, lobj, role, level HAVING count(*) > 1",
      "SELECT 'row version ends before it begins' FROM items WHERE vto < vfrom UNION ALL "
      "SELECT 'row version ends before it begins' FROM attrs WHERE vto < vfrom UNION ALL "
      "SELECT 'row version ends before it begins' FROM links WHERE vto < vfrom",
      "SELECT 'row stamped after the last moment' FROM attrs WHERE vfrom > "
      "(SELECT value FROM meta WHERE key='lastmoment')",
      // The items are read from their table, never through an index: an index that lost rows (which the integrity
      // check reports) must not make items look missing. "+id" keeps the list from being looked up in the index.
      "SELECT DISTINCT 'attribute of an item that has no row', a.item FROM attrs a "
      "WHERE a.item NOT IN (SELECT id FROM items NOT INDEXED WHERE +id IS NOT NULL)",
      // One finding per link, so that the count says how many links lead nowhere, named by the item it leaves.
      "SELECT 'link to an item that has no row', l.parent FROM links l "
      "WHERE l.vto=1e9 AND l.child NOT IN (SELECT id FROM items NOT INDEXED WHERE +id IS NOT NULL)",
  };
  for (const char* sql : kChecks) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(store_.Db(), sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return store_.SqlError(rc, "checking the database");
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const std::string kind = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      // A second column names the item the finding concerns.
      problems->push_back(sqlite3_column_count(st) > 1 ? DataServerCheck::Finding(kind, ColumnGuid(st, 1)) : kind);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return store_.SqlError(rc, "checking the database");
  }
  return S_OK;
}

HRESULT SqliteRows::MendRows() {
  // Of several current versions of one row the last written (latest start, then latest insert) stays current;
  // the others end where it begins. Versions that end before they begin are dropped, and so are attributes of an
  // item that has no row and links to one.
  static const char* const kRepairs = R"(
REINDEX;
UPDATE items SET vto = max(vfrom, (SELECT max(o.vfrom) FROM items o WHERE o.id=items.id AND o.vto=1e9))
  WHERE vto=1e9 AND rowid <> (SELECT o.rowid FROM items o WHERE o.id=items.id AND o.vto=1e9
                              ORDER BY o.vfrom DESC, o.rowid DESC LIMIT 1);
UPDATE links SET vto = max(vfrom, (SELECT max(o.vfrom) FROM links o WHERE o.parent=links.parent AND
                                   o.role=links.role AND o.vto=1e9 AND o.child=links.child AND
                                   o.lobj=links.lobj AND o.level=links.level))
  WHERE vto=1e9 AND rowid <> (SELECT o.rowid FROM links o WHERE o.parent=links.parent AND o.role=links.role AND
                              o.vto=1e9 AND o.child=links.child AND o.lobj=links.lobj AND o.level=links.level
                              ORDER BY o.vfrom DESC, o.rowid DESC LIMIT 1);
DELETE FROM items WHERE vto < vfrom;
DELETE FROM attrs WHERE vto < vfrom;
DELETE FROM links WHERE vto < vfrom;
DELETE FROM attrs WHERE NOT EXISTS (SELECT 1 FROM items i WHERE i.id=attrs.item);
DELETE FROM links WHERE NOT EXISTS (SELECT 1 FROM items i WHERE i.id=links.child);
UPDATE meta SET value = max(value, (SELECT coalesce(max(vfrom), 0) FROM attrs)) WHERE key='lastmoment';
)";
  return InWriteTransaction(store_, [&]() -> HRESULT {
    int rc = sqlite3_exec(store_.Db(), kRepairs, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? S_OK : store_.SqlError(rc, "mending the database");
  });
}
