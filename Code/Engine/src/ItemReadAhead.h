// ItemReadAhead: which items exist, for the checks a transaction makes before each write (a write to an item that
// does not exist answers KSCI_E_NOOBJECT at once, a creation of an item that exists E_INVALIDARG) on a store whose
// every read costs a round trip to its server.
//
// A writer that goes through many items would otherwise ask for each item alone. Two ways keep it from that:
// - A look that misses reads the current items from the asked one on, in ID order, and so knows every item of
//   the range of IDs it read through (to the end of all IDs when it read fewer than it asked for): an ID of that
//   range that it did not read is no item, which answers a creation of new IDs there without a look of its own.
//   The number a look reads doubles while IDs of the last look's range are asked for before the next miss, and
//   falls back to two (the asked one and the next) when none were, so a writer in ID order asks about thousands
//   of items per look.
// - Once the looks have cost about what reading the IDs of every current item costs (a look is a round trip; an
//   ID of one large read costs about a hundredth of one), and the store holds no more than kMostWhole items, the
//   IDs of all current items are read once and answer every later check, whatever the writer's order. So a
//   writer in no useful order (new IDs spread over the whole range, as made IDs are) pays at most about twice
//   what the cheaper of the two ways would have cost; in a small store that is a few dozen looks.
//
// What was read is trusted only until the next write of any store of the process (StoreKeptRows' write
// generation): a purge or a creation committed by this process is seen at once, as a look of one item sees it.
// A purge or creation by another process after the read is caught by the commit, which checks that every item it
// changes still exists and that every item it creates still does not.
//
// Threads: the transaction's own (not thread-safe).
#pragma once

#include "StoreRows.h"

#include <Base/Guid.h>

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

class ItemReadAhead {
 public:
  // Whether the item has a current version (the transaction's own changes are the caller's to look at first).
  HRESULT Exists(StoreRows& rows, const GUID& id, bool* exists);

 private:
  static constexpr size_t kFewestAhead = 2;
  static constexpr size_t kMostAhead = 4096;       // bounds a look's rows and the memory kept
  static constexpr size_t kLooksBeforeWhole = 64;  // and at least a hundredth of the store's items
  static constexpr size_t kMostWhole = 4u << 20;    // IDs of a whole read (16 bytes each)

  // Drops what was read under an older write generation.
  void Forget(uint64_t generation);
  // Whether the looks so far have cost what a whole read would (estimating the store's items once).
  bool WholeReadPays(StoreRows& rows);
  HRESULT ReadWhole(StoreRows& rows);
  HRESULT LookAhead(StoreRows& rows, const GUID& id, bool* exists);
  // Whether the ID lies in the range of IDs the last look read through.
  bool Covered(const GUID& id) const;

  uint64_t generation_ = 0;          // the write generation what is kept was read under
  std::unordered_set<GUID> known_;   // the items the last look found: every item of its range
  size_t ahead_ = kFewestAhead;      // how many items the last look asked for
  bool used_ = false;                // whether an ID of the last look's range other than the asked one was asked for
  GUID asked_{};                     // the item the last look was for: the first ID of its range
  bool looked_ = false;              // a look was made since the generation began
  bool toEnd_ = false;               // the last look read every current item from asked_ on
  GUID through_{};                   // else the last ID of its range: the last item it read
  size_t looks_ = 0;                 // looks since the generation began
  bool whole_ = false;               // all current IDs are in all_
  std::vector<GUID> all_;            // sorted
  bool wholeTooLarge_ = false;       // the store holds more than kMostWhole items
  int64_t estimate_ = -1;            // the store's estimate of its item rows (-1: not asked; 0: none known)
};
