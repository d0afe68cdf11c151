// ItemReadAhead: which items exist, for the check a transaction makes before each write (a write to an item that
// does not exist answers KSCI_E_NOOBJECT at once) on a store whose every read costs a round trip to its server.
//
// A writer that goes through many items in ID order (a new value for every item, an import) would otherwise ask
// for each item alone. A look that misses reads the current items from the asked one on, in ID order; the number
// it reads doubles while items it read ahead are asked for before the next miss, and falls back to two (the asked
// one and the next) when none were, so a writer in any other order pays about what a look of one item costs.
//
// What was read is trusted only until the next write of any store of the process (StoreKeptRows' write
// generation): a purge committed by this process is seen at once, as a look of one item sees it. A purge by
// another process after the look is caught by the commit, which checks that every item it changes still exists.
//
// Threads: the transaction's own (not thread-safe).
#pragma once

#include "StoreRows.h"

#include <Base/Guid.h>

#include <cstddef>
#include <cstdint>
#include <unordered_set>

class ItemReadAhead {
 public:
  // Whether the item has a current version (the transaction's own changes are the caller's to look at first).
  HRESULT Exists(StoreRows& rows, const GUID& id, bool* exists);

 private:
  static constexpr size_t kFewestAhead = 2;
  static constexpr size_t kMostAhead = 4096;  // bounds a look's rows and the memory kept

  std::unordered_set<GUID> known_;  // the items the last look found
  uint64_t generation_ = 0;         // the write generation the last look was taken under
  size_t ahead_ = kFewestAhead;     // how many items the last look asked for
  bool used_ = false;               // whether an item of the last look other than the asked one was asked for
  GUID asked_{};                    // the item the last look was for
};
