// StoreKeptRows: the committed rows a present-time transaction has read of the attributes that describe the schema
// and the contexts (a class's, a property definition's, a storage's, a document type's and a context's own
// settings, and internal names) and of the links that join them (the context tree, the meta store below the root,
// a document type's class), with the rows of the items they describe (those whose attribute rows it keeps and
// those at either end of a kept link), kept for the transaction so that the object layer's reads of the same
// definitions and contexts for every object do not each go to the database. Only committed rows are kept: the
// transaction's own pending changes are laid over them on every read, as over rows just read.
//
// Nothing kept outlives a write in this process: every commit, flush, import and repair of any store of the
// process counts in one write generation (Writing, before and after the write), and rows read under an older
// generation are dropped at the next look. A transaction therefore sees every commit of its own process at once,
// as it does without keeping; what another process commits to these rows is seen from the next write of this
// process or the next transaction.
//
// Threads: a transaction's own (not thread-safe); the write generation is atomic.
#pragma once

#include "Store.h"

#include <Base/Guid.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

class StoreKeptRows {
 public:
  using Rows = std::map<GUID, StoreAttribute>;
  using LinkRows = std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>;

  // Whether the rows of the attribute name key are kept at all.
  static bool Keeps(const std::u16string& key);
  // Whether the link rows a filter names are kept at all: those of one descriptive role.
  static bool KeepsLinks(const StoreLinkFilter& filter);
  // Counts a write of any store of the process; called before and after it.
  static void NoteWrite();
  static uint64_t WriteGeneration();
  // Counts a write of a store's rows over its lifetime: made before the write begins, gone after it ended.
  class Writing {
   public:
    Writing() { NoteWrite(); }
    ~Writing() { NoteWrite(); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;
  };

  // The rows kept of (item, key), or null (also when a write came since they were read).
  const Rows* Find(const GUID& item, const std::u16string& key);
  // Keeps rows of (item, key) read at generation (WriteGeneration() taken before the read).
  void Keep(const GUID& item, const std::u16string& key, const Rows& rows, uint64_t generation);
  // The same for the link rows a filter names.
  const LinkRows* FindLinks(const StoreLinkFilter& filter);
  void KeepLinks(const StoreLinkFilter& filter, const LinkRows& rows, uint64_t generation);
  // The same for an item's row, kept only for an item that kept rows describe.
  const StoreItem* FindItem(const GUID& id);
  void KeepItem(const StoreItem& item, uint64_t generation);
  void Clear();

 private:
  // A filter as a key: which of parent, child and link object it fixes (bits 0-2) and liveOnly (bit 3).
  using LinkFilterKey = std::tuple<int, GUID, GUID, GUID, GUID>;
  static LinkFilterKey KeyOf(const StoreLinkFilter& filter);
  // Whether rows read at generation may be kept; drops what an older generation left.
  bool StillCurrent(uint64_t generation);
  // Whether what is kept was read under the present generation; drops it otherwise.
  bool NoWriteSince();

  uint64_t generation_ = 0;
  std::map<std::pair<GUID, std::u16string>, Rows> rows_;
  std::map<LinkFilterKey, LinkRows> links_;
  std::set<GUID> described_;  // the items of the rows kept above
  std::map<GUID, StoreItem> items_;
};
