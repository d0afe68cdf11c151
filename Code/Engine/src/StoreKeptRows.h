// StoreKeptRows: the committed attribute rows a present-time transaction has read of the attributes that describe
// the schema and the contexts (a class's, a property definition's, a storage's, a document type's and a context's
// own settings, and internal names), kept for the transaction so that the object layer's reads of the same
// definitions for every object do not each go to the database. Only committed rows are kept: the transaction's
// own pending changes are laid over them on every read, as over rows just read.
//
// Nothing kept outlives a write in this process: every commit, flush, import and repair of any store of the
// process counts in one write generation (Writing, before and after the write), and rows read under an older
// generation are dropped at the next look. A transaction therefore sees every commit of its own process at once, as it
// does without keeping; what another process commits to these descriptive attributes is seen from the next
// write of this process or the next transaction.
//
// Threads: a transaction's own (not thread-safe); the write generation is atomic.
#pragma once

#include "Store.h"

#include <Base/Guid.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class StoreKeptRows {
 public:
  using Rows = std::map<GUID, StoreAttribute>;

  // Whether the rows of the attribute name key are kept at all.
  static bool Keeps(const std::u16string& key);
  // Counts a write of any store of the process; called before and after it.
  static void NoteWrite();
  static uint64_t WriteGeneration();
  // Counts a write of attribute rows over its lifetime: made before the write begins, gone after it ended.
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
  void Clear();

 private:
  uint64_t generation_ = 0;
  std::map<std::pair<GUID, std::u16string>, Rows> rows_;
};
