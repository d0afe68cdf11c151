// StoreSpill: the older part of a large change set, moved out of memory into a private temporary SQLite
// database, so that a transaction that creates millions of rows keeps only a bounded part of them resident.
//
// It holds the same rows as the in-memory change set (items, attribute rows, link rows, keyed alike); the
// transaction consults it below its in-memory rows, which are newer. The database lives in one open SQLite
// transaction from creation to destruction (nothing is ever committed: the file is deleted on close); work
// brackets are savepoints in it. Not thread-safe (its transaction's caller uses it, one at a time).
//
// Lookups keyed by an ID first ask a filter of the keys that have rows here (SpillFilter) and skip the query when
// it has never seen the key; item rows found are kept in a small cache, which every write of the items table
// keeps exact. A bulk creation asks mostly about items just made (never here) and the one folder it fills.
//
// Reads return HRESULTs; a failure of the temporary database (a full disk) is KSCI_E_DISK_FULL or
// KSCI_E_UNEXPECTED with error information.
#pragma once

#include "SpillFilter.h"
#include "Store.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class StoreSpill {
 public:
  // `filterKeys`: the keys the filter's first stage is sized for (0: the default).
  static HRESULT Open(std::unique_ptr<StoreSpill>* out, size_t filterKeys = 0);
  ~StoreSpill();
  StoreSpill(const StoreSpill&) = delete;
  StoreSpill& operator=(const StoreSpill&) = delete;

  // Whether a comes before b in the order the spill keeps IDs in (see Reverse in the .cpp): writing rows in
  // that order appends them to the tables instead of splitting pages among the rows written last.
  static bool KeyBefore(const GUID& a, const GUID& b);

  // Writes replace the row of the same key. nullopt item = purged.
  HRESULT PutItem(const GUID& id, const std::optional<StoreItem>& item);
  HRESULT PutAttribute(const GUID& item, const std::u16string& key, const StoreAttribute& a);
  HRESULT PutLink(const StoreLink& link);
  // Drops the attribute rows of the item and the link rows that involve it (a purge).
  HRESULT DropRowsOf(const GUID& id);
  // Drops the item's own row (an item made and purged in the transaction leaves nothing).
  HRESULT ForgetItem(const GUID& id);

  // *found = false when the spill holds no row for the item.
  HRESULT FindItem(const GUID& id, bool* found, std::optional<StoreItem>* out);
  // *purged: the spill holds a row that says the item is purged.
  HRESULT IsPurged(const GUID& id, bool* purged);
  HRESULT ForEachItem(const std::function<void(const GUID&, const std::optional<StoreItem>&)>& fn);
  // Attribute rows of one item (and one name key when given), ordered by (name key, level); without an item:
  // every row, ordered by item.
  using AttributeFn = std::function<void(const GUID& item, const std::u16string& key, const StoreAttribute&)>;
  HRESULT ForEachAttribute(const GUID* item, const std::u16string* key, const AttributeFn& fn);
  // The items that have a row of the name key.
  HRESULT ForEachItemWithKey(const std::u16string& key, const std::function<void(const GUID&)>& fn);
  // The items that have a row of the name key holding a text equal to one of texts with ASCII letters folded,
  // or a value of another type (one a comparison may convert), or none.
  HRESULT ForEachItemWithKeyText(const std::u16string& key, const std::vector<std::u16string>& texts,
                                 const std::function<void(const GUID&)>& fn);
  // The items that have a row of the name key holding a text that begins with one of prefixes with ASCII letters
  // folded (a superset: a text after the prefix's range's end, U+10FFFF, is met too).
  HRESULT ForEachItemWithKeyPrefix(const std::u16string& key, const std::vector<std::u16string>& prefixes,
                                   const std::function<void(const GUID&)>& fn);
  // Link rows whose identity starts with the first `fixed` fields of `first` (parent, child, link object,
  // role; 0 = every row), or of one child, or every row in the order made.
  HRESULT ForEachLink(const StoreLinkKey& first, int fixed, const std::function<void(const StoreLink&)>& fn);
  HRESULT ForEachLinkOfChild(const GUID& child, const std::function<void(const StoreLink&)>& fn);
  HRESULT ForEachLinkInOrder(const std::function<void(const StoreLink&)>& fn);

  // Work brackets: a savepoint per open bracket.
  HRESULT Savepoint();
  HRESULT Release();
  HRESULT RollbackTo();

 private:
  explicit StoreSpill(size_t filterKeys);
  // The last answer of the items table for an ID, kept while nothing writes that ID's row.
  struct CachedItem {
    bool used = false, found = false;
    GUID id{};
    std::optional<StoreItem> item;
  };
  CachedItem& CacheSlot(const GUID& id);
  enum Index { kAttributeKey, kLinkChild, kLinkObject, kAttributeValue, kIndexCount };
  // Makes the secondary index when it is not there yet (see kIndexes).
  HRESULT NeedIndex(Index index);
  sqlite3_stmt* Statement(const char* sql);
  HRESULT Run(sqlite3_stmt* st, const char* what);
  HRESULT Rows(sqlite3_stmt* st, const std::function<void(sqlite3_stmt*)>& fn);
  HRESULT Error(int rc, const char* what);

  sqlite3* db_ = nullptr;
  std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;
  bool indexed_[kIndexCount] = {};
  SpillFilter filter_;
  std::array<CachedItem, 64> cache_;
};
