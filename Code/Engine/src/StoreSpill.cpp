#include "StoreSpill.h"

#include "SqliteFailure.h"
#include "StoreLinkColumns.h"

#include <Com/AutomationTypes.h>
#include <Com/ErrorInfo.h>

#include <sqlite3.h>

#include <bit>
#include <cstring>

namespace {

// Rows keyed as in the change set. Levels and link objects are 16-byte BLOBs (zero = none), so that keys compare
// as stored. Pages of 16 KB make its B-trees shallower for the many rows a large set moves in; its page cache stays
// 4 MB.
const char* const kSchema = R"(
PRAGMA page_size=16384;
PRAGMA journal_mode=MEMORY;
PRAGMA cache_size=-4096;
PRAGMA temp_store=FILE;
CREATE TABLE items(id BLOB PRIMARY KEY, present INTEGER, class BLOB, state INTEGER, locked INTEGER,
                   created REAL) WITHOUT ROWID;
CREATE TABLE attrs(item BLOB, namekey TEXT, level BLOB, name TEXT, mode INTEGER, vt INTEGER, val, written REAL,
                   removed INTEGER, PRIMARY KEY(item, namekey, level)) WITHOUT ROWID;
CREATE TABLE links(parent BLOB, child BLOB, lobj BLOB, role BLOB, level BLOB, created REAL, deleted REAL,
                   cctx BLOB, dctx BLOB, word INTEGER, reserved INTEGER, kind INTEGER, written REAL,
                   removed INTEGER, ord INTEGER, PRIMARY KEY(parent, child, lobj, role, level)) WITHOUT ROWID;
BEGIN;
)";

// The secondary indexes serve only lookups that a bulk creation never makes (queries by name key, a purge,
// links by child). Each is made by the first lookup that needs it, in one sort over the rows then present,
// and kept up from then on; a bulk creation then moves its rows into the primary keys alone. The commit reads
// the links in the order made by a sort of its own.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS attrs_key ON attrs(namekey, item)",
    "CREATE INDEX IF NOT EXISTS links_child ON links(child)",
    "CREATE INDEX IF NOT EXISTS links_lobj ON links(lobj)",
    "CREATE INDEX IF NOT EXISTS attrs_value ON attrs(namekey, vt, val COLLATE NOCASE)",
};

// IDs are kept with their bytes in reverse order. Fresh IDs count up in their first eight bytes from the lowest
// byte on, so reversed they rise in key order: the rows of a bulk creation append to the B-trees instead of
// landing all over them, and the small page cache then holds what the next rows touch.
void Reverse(const void* from, uint8_t* to) {
  const auto* bytes = static_cast<const uint8_t*>(from);
  for (size_t i = 0; i < sizeof(GUID); ++i) to[i] = bytes[sizeof(GUID) - 1 - i];
}

// The order of the reversed bytes: the IDs read as little-endian 128-bit numbers.
bool ReversedBefore(const GUID& a, const GUID& b) {
  uint64_t x[2], y[2];
  std::memcpy(x, &a, sizeof x);
  std::memcpy(y, &b, sizeof y);
  auto high = [](const uint64_t* v, int half) {
    uint64_t h = v[half];
    if constexpr (std::endian::native == std::endian::big) h = __builtin_bswap64(h);
    return h;
  };
  return high(x, 1) != high(y, 1) ? high(x, 1) < high(y, 1) : high(x, 0) < high(y, 0);
}

void BindGuid(sqlite3_stmt* st, int k, const GUID& g) {
  uint8_t key[sizeof(GUID)];
  Reverse(&g, key);
  sqlite3_bind_blob(st, k, key, sizeof key, SQLITE_TRANSIENT);
}

GUID ColumnGuid(sqlite3_stmt* st, int k) {
  GUID g{};
  if (sqlite3_column_bytes(st, k) == sizeof g) Reverse(sqlite3_column_blob(st, k), reinterpret_cast<uint8_t*>(&g));
  return g;
}

void BindText(sqlite3_stmt* st, int k, const std::u16string& s) { StoreBindText(st, k, s); }

std::u16string ColumnText(sqlite3_stmt* st, int k) { return StoreColumnText(st, k); }

void BindValue(sqlite3_stmt* st, int k, const StoreValue& v) {
  if (v.IsNone()) {
    sqlite3_bind_null(st, k);
  } else if (v.vt == VT_BSTR) {
    BindText(st, k, v.s);
  } else if (v.vt == (VT_ARRAY | VT_UI1)) {
    sqlite3_bind_blob(st, k, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
  } else if (v.vt == VT_R4 || v.vt == VT_R8 || v.vt == VT_DATE) {
    sqlite3_bind_double(st, k, v.d);
  } else {
    sqlite3_bind_int64(st, k, v.i);
  }
}

const char* const kLinkColumns =
    "parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, kind, written, removed, ord";

StoreLink ReadLink(sqlite3_stmt* st) {
  StoreLink l = ReadLinkColumns(st, ColumnGuid);
  l.removed = sqlite3_column_int(st, 13) != 0;
  l.order = static_cast<uint64_t>(sqlite3_column_int64(st, 14));
  return l;
}

// Attribute columns read back: namekey, level, name, mode, vt, val, written, removed, item.
const char* const kAttributeColumns = "namekey, level, name, mode, vt, val, written, removed, item";

// A present item's row (columns present, class, state, locked, created, id).
StoreItem ReadItem(sqlite3_stmt* st) {
  StoreItem item;
  item.id = ColumnGuid(st, 5);
  item.classId = ColumnGuid(st, 1);
  item.state = static_cast<uint16_t>(sqlite3_column_int(st, 2));
  item.locked = sqlite3_column_int(st, 3) != 0;
  item.created = sqlite3_column_double(st, 4);
  return item;
}

StoreAttribute ReadAttribute(sqlite3_stmt* st) {
  StoreAttribute a{ColumnText(st, 2), ColumnGuid(st, 1), sqlite3_column_int(st, 3), StoreColumnValue(st, 4, 5),
                   sqlite3_column_double(st, 6)};
  a.removed = sqlite3_column_int(st, 7) != 0;
  return a;
}

}  // namespace

StoreSpill::StoreSpill(size_t filterKeys) : filter_(filterKeys ? SpillFilter(filterKeys) : SpillFilter()) {}

HRESULT StoreSpill::Open(std::unique_ptr<StoreSpill>* out, size_t filterKeys) {
  std::unique_ptr<StoreSpill> spill(new StoreSpill(filterKeys));
  // An empty name: a private temporary database on disk, deleted when it closes.
  int rc = sqlite3_open_v2("", &spill->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(spill->db_, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return spill->Error(rc, "making the change set's overflow");
  *out = std::move(spill);
  return S_OK;
}

StoreSpill::~StoreSpill() {
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  sqlite3_close_v2(db_);
}

HRESULT StoreSpill::Error(int rc, const char* what) {
  const bool noRoom = SqliteNoRoom(rc, db_);
  const HRESULT hr = noRoom ? KSCI_E_DISK_FULL : KSCI_E_UNEXPECTED;
  std::string text = std::string("Database error while ") + what + ": " + sqlite3_errstr(noRoom ? SQLITE_FULL : rc);
  return CvSetErrorInfo(hr, u"Engine", std::u16string(text.begin(), text.end()).c_str());
}

sqlite3_stmt* StoreSpill::Statement(const char* sql) {
  for (auto& [text, st] : statements_) {
    if (text == sql) {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      return st;
    }
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) return nullptr;
  statements_.emplace_back(sql, st);
  return st;
}

HRESULT StoreSpill::Run(sqlite3_stmt* st, const char* what) {
  if (!st) return Error(sqlite3_errcode(db_), what);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : Error(rc, what);
}

HRESULT StoreSpill::Rows(sqlite3_stmt* st, const std::function<void(sqlite3_stmt*)>& fn) {
  if (!st) return Error(sqlite3_errcode(db_), "reading the change set's overflow");
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) fn(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : Error(rc, "reading the change set's overflow");
}

bool StoreSpill::KeyBefore(const GUID& a, const GUID& b) { return ReversedBefore(a, b); }

StoreSpill::CachedItem& StoreSpill::CacheSlot(const GUID& id) {
  return cache_[SpillFilter::HashId(id) % cache_.size()];
}

HRESULT StoreSpill::PutItem(const GUID& id, const std::optional<StoreItem>& item) {
  filter_.Add(SpillFilter::Field::Item, id);
  if (!item) filter_.Add(SpillFilter::Field::PurgedItem, id);
  // Only an item already cached is updated: the many rows a move into the spill writes would push out the few
  // items that are asked about again and again.
  CachedItem& slot = CacheSlot(id);
  const bool cached = slot.used && slot.id == id;
  if (cached) slot.used = false;
  sqlite3_stmt* st = Statement("INSERT OR REPLACE INTO items VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  if (st) {
    BindGuid(st, 1, id);
    sqlite3_bind_int(st, 2, item ? 1 : 0);
    if (item) {
      BindGuid(st, 3, item->classId);
      sqlite3_bind_int(st, 4, item->state);
      sqlite3_bind_int(st, 5, item->locked ? 1 : 0);
      sqlite3_bind_double(st, 6, item->created);
    }
  }
  HRESULT hr = Run(st, "keeping an item");
  if (SUCCEEDED(hr) && cached) slot.used = true, slot.found = true, slot.item = item;
  return hr;
}

HRESULT StoreSpill::PutAttribute(const GUID& item, const std::u16string& key, const StoreAttribute& a) {
  filter_.Add(SpillFilter::Field::AttributeItem, item);
  filter_.AddName(item, key);
  sqlite3_stmt* st = Statement("INSERT OR REPLACE INTO attrs VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (st) {
    BindGuid(st, 1, item);
    BindText(st, 2, key);
    BindGuid(st, 3, a.level);
    BindText(st, 4, a.name);
    sqlite3_bind_int(st, 5, a.mode);
    sqlite3_bind_int(st, 6, a.value.vt);
    BindValue(st, 7, a.value);
    sqlite3_bind_double(st, 8, a.written);
    sqlite3_bind_int(st, 9, a.removed ? 1 : 0);
  }
  return Run(st, "keeping an attribute");
}

HRESULT StoreSpill::PutLink(const StoreLink& l) {
  filter_.Add(SpillFilter::Field::Parent, l.key.parent);
  filter_.Add(SpillFilter::Field::Child, l.key.child);
  filter_.Add(SpillFilter::Field::LinkObject, l.key.linkObject);
  sqlite3_stmt* st =
      Statement("INSERT OR REPLACE INTO links VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
  if (st) {
    BindGuid(st, 1, l.key.parent), BindGuid(st, 2, l.key.child), BindGuid(st, 3, l.key.linkObject);
    BindGuid(st, 4, l.key.role), BindGuid(st, 5, l.level);
    sqlite3_bind_double(st, 6, l.created);
    sqlite3_bind_double(st, 7, l.deleted);
    BindGuid(st, 8, l.createdContext), BindGuid(st, 9, l.deletedContext);
    sqlite3_bind_int64(st, 10, l.word);
    sqlite3_bind_int64(st, 11, l.reserved);
    sqlite3_bind_int(st, 12, l.kind);
    sqlite3_bind_double(st, 13, l.written);
    sqlite3_bind_int(st, 14, l.removed ? 1 : 0);
    sqlite3_bind_int64(st, 15, static_cast<int64_t>(l.order));
  }
  return Run(st, "keeping a link");
}

HRESULT StoreSpill::NeedIndex(Index index) {
  if (indexed_[index]) return S_OK;
  HRESULT hr = Run(Statement(kIndexes[index]), "indexing the change set's overflow");
  indexed_[index] = SUCCEEDED(hr);
  return hr;
}

HRESULT StoreSpill::DropRowsOf(const GUID& id) {
  using F = SpillFilter::Field;
  if (!filter_.MayHold(F::AttributeItem, id) && !filter_.MayHold(F::Parent, id) && !filter_.MayHold(F::Child, id) &&
      !filter_.MayHold(F::LinkObject, id)) {
    return S_OK;
  }
  HRESULT hr = NeedIndex(kLinkChild);
  if (SUCCEEDED(hr)) hr = NeedIndex(kLinkObject);
  if (FAILED(hr)) return hr;
  static const char* const kSql[] = {"DELETE FROM attrs WHERE item=?1", "DELETE FROM links WHERE parent=?1",
                                     "DELETE FROM links WHERE child=?1", "DELETE FROM links WHERE lobj=?1"};
  for (const char* sql : kSql) {
    sqlite3_stmt* st = Statement(sql);
    if (st) BindGuid(st, 1, id);
    HRESULT hr = Run(st, "dropping a purged item's rows");
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT StoreSpill::ForgetItem(const GUID& id) {
  CachedItem& slot = CacheSlot(id);
  if (slot.id == id) slot.used = false;
  sqlite3_stmt* st = Statement("DELETE FROM items WHERE id=?1");
  if (st) BindGuid(st, 1, id);
  return Run(st, "dropping an item");
}

HRESULT StoreSpill::FindItem(const GUID& id, bool* found, std::optional<StoreItem>* out) {
  *found = false;
  if (!filter_.MayHold(SpillFilter::Field::Item, id)) return S_OK;
  CachedItem& slot = CacheSlot(id);
  if (slot.used && slot.id == id) {
    *found = slot.found;
    if (slot.found) *out = slot.item;
    return S_OK;
  }
  sqlite3_stmt* st = Statement("SELECT present, class, state, locked, created, id FROM items WHERE id=?1");
  if (st) BindGuid(st, 1, id);
  HRESULT hr = Rows(st, [&](sqlite3_stmt* row) {
    *found = true;
    out->reset();
    if (sqlite3_column_int(row, 0)) *out = ReadItem(row);
  });
  if (SUCCEEDED(hr)) {
    slot.used = true, slot.id = id, slot.found = *found;
    slot.item = *found ? *out : std::nullopt;
  }
  return hr;
}

HRESULT StoreSpill::IsPurged(const GUID& id, bool* purged) {
  *purged = false;
  if (!filter_.MayHold(SpillFilter::Field::PurgedItem, id)) return S_OK;
  bool found = false;
  std::optional<StoreItem> item;
  HRESULT hr = FindItem(id, &found, &item);
  *purged = SUCCEEDED(hr) && found && !item;
  return hr;
}

HRESULT StoreSpill::ForEachItem(const std::function<void(const GUID&, const std::optional<StoreItem>&)>& fn) {
  return Rows(Statement("SELECT present, class, state, locked, created, id FROM items"), [&](sqlite3_stmt* row) {
    std::optional<StoreItem> item;
    if (sqlite3_column_int(row, 0)) item = ReadItem(row);
    fn(ColumnGuid(row, 5), item);
  });
}

HRESULT StoreSpill::ForEachAttribute(const GUID* item, const std::u16string* key, const AttributeFn& fn) {
  static const std::string kAll = std::string("SELECT ") + kAttributeColumns + " FROM attrs";
  static const std::string kOfItem = kAll + " WHERE item=?1";
  static const std::string kOfName = kAll + " WHERE item=?1 AND namekey=?2";
  if (item && !(key ? filter_.MayHoldName(*item, *key) : filter_.MayHold(SpillFilter::Field::AttributeItem, *item))) {
    return S_OK;
  }
  sqlite3_stmt* st = Statement(!item ? kAll.c_str() : key ? kOfName.c_str() : kOfItem.c_str());
  if (st && item) BindGuid(st, 1, *item);
  if (st && item && key) BindText(st, 2, *key);
  return Rows(st, [&](sqlite3_stmt* row) { fn(ColumnGuid(row, 8), ColumnText(row, 0), ReadAttribute(row)); });
}

HRESULT StoreSpill::ForEachItemWithKey(const std::u16string& key, const std::function<void(const GUID&)>& fn) {
  HRESULT hr = NeedIndex(kAttributeKey);
  if (FAILED(hr)) return hr;
  sqlite3_stmt* st = Statement("SELECT item FROM attrs WHERE namekey=?1");
  if (st) BindText(st, 1, key);
  return Rows(st, [&](sqlite3_stmt* row) { fn(ColumnGuid(row, 0)); });
}

HRESULT StoreSpill::ForEachItemWithKeyText(const std::u16string& key, const std::vector<std::u16string>& texts,
                                           const std::function<void(const GUID&)>& fn) {
  HRESULT hr = NeedIndex(kAttributeValue);
  if (FAILED(hr)) return hr;
  auto each = [&](sqlite3_stmt* row) { fn(ColumnGuid(row, 0)); };
  for (const std::u16string& text : texts) {
    sqlite3_stmt* st = Statement("SELECT item FROM attrs WHERE namekey=?1 AND vt=8 AND val=?2 COLLATE NOCASE");
    if (st) BindText(st, 1, key), BindText(st, 2, text);
    if (FAILED(hr = Rows(st, each))) return hr;
  }
  for (const char* sql : {"SELECT item FROM attrs WHERE namekey=?1 AND vt<8", "SELECT item FROM attrs WHERE namekey=?1 AND vt>8"}) {
    sqlite3_stmt* st = Statement(sql);
    if (st) BindText(st, 1, key);
    if (FAILED(hr = Rows(st, each))) return hr;
  }
  return S_OK;
}

HRESULT StoreSpill::ForEachItemWithKeyPrefix(const std::u16string& key, const std::vector<std::u16string>& prefixes,
                                             const std::function<void(const GUID&)>& fn) {
  HRESULT hr = NeedIndex(kAttributeValue);
  if (FAILED(hr)) return hr;
  auto each = [&](sqlite3_stmt* row) { fn(ColumnGuid(row, 0)); };
  for (const std::u16string& prefix : prefixes) {
    // The texts from the prefix up to the prefix followed by the last code point, under the index's collation.
    sqlite3_stmt* st = Statement(
        "SELECT item FROM attrs WHERE namekey=?1 AND vt=8 AND val>=?2 COLLATE NOCASE AND val<=?3 COLLATE NOCASE");
    if (st) BindText(st, 1, key), BindText(st, 2, prefix), BindText(st, 3, prefix + u"\U0010FFFF");
    if (FAILED(hr = Rows(st, each))) return hr;
  }
  return S_OK;
}

HRESULT StoreSpill::ForEachLink(const StoreLinkKey& first, int fixed, const std::function<void(const StoreLink&)>& fn) {
  static const std::string kAll = std::string("SELECT ") + kLinkColumns + " FROM links";
  static const std::string kBy[] = {kAll, kAll + " WHERE parent=?1", kAll + " WHERE parent=?1 AND child=?2",
                                    kAll + " WHERE parent=?1 AND child=?2 AND lobj=?3",
                                    kAll + " WHERE parent=?1 AND child=?2 AND lobj=?3 AND role=?4"};
  using F = SpillFilter::Field;
  if ((fixed >= 1 && !filter_.MayHold(F::Parent, first.parent)) ||
      (fixed >= 2 && !filter_.MayHold(F::Child, first.child)) ||
      (fixed >= 3 && !filter_.MayHold(F::LinkObject, first.linkObject))) {
    return S_OK;
  }
  sqlite3_stmt* st = Statement(kBy[fixed].c_str());
  if (st) {
    const GUID* fields[] = {&first.parent, &first.child, &first.linkObject, &first.role};
    for (int k = 0; k < fixed; ++k) BindGuid(st, k + 1, *fields[k]);
  }
  return Rows(st, [&](sqlite3_stmt* row) { fn(ReadLink(row)); });
}

HRESULT StoreSpill::ForEachLinkOfChild(const GUID& child, const std::function<void(const StoreLink&)>& fn) {
  if (!filter_.MayHold(SpillFilter::Field::Child, child)) return S_OK;
  HRESULT hr = NeedIndex(kLinkChild);
  if (FAILED(hr)) return hr;
  static const std::string kSql = std::string("SELECT ") + kLinkColumns + " FROM links WHERE child=?1";
  sqlite3_stmt* st = Statement(kSql.c_str());
  if (st) BindGuid(st, 1, child);
  return Rows(st, [&](sqlite3_stmt* row) { fn(ReadLink(row)); });
}

HRESULT StoreSpill::ForEachLinkInOrder(const std::function<void(const StoreLink&)>& fn) {
  static const std::string kSql = std::string("SELECT ") + kLinkColumns + " FROM links ORDER BY ord";
  return Rows(Statement(kSql.c_str()), [&](sqlite3_stmt* row) { fn(ReadLink(row)); });
}

HRESULT StoreSpill::Savepoint() { return Run(Statement("SAVEPOINT work"), "opening a work bracket"); }

HRESULT StoreSpill::Release() { return Run(Statement("RELEASE work"), "closing a work bracket"); }

HRESULT StoreSpill::RollbackTo() {
  // An index made inside the bracket goes with it: the next lookup asks for it again. The cache may hold rows
  // written inside it; the filter keeps the keys it saw there (a "maybe" for them costs only a query).
  for (bool& made : indexed_) made = false;
  for (CachedItem& slot : cache_) slot.used = false;
  HRESULT hr = Run(Statement("ROLLBACK TO work"), "dropping a work bracket");
  return SUCCEEDED(hr) ? Release() : hr;
}
