// ItemReadAhead: which items exist, for the check a transaction makes before each write (a write to an item that
// does not exist answers KSCI_E_NOOBJECT at once) on a store whose every read costs a round trip to its server.
//
// A writer that goes through many items would otherwise ask for each item alone. Two ways keep it from that:
// - A look that misses reads the current items from the asked one on, in ID order; the number it reads doubles
//   while items it read ahead are asked for before the next miss, and falls back to two (the asked one and the
//   next) when none were, so a writer in ID order asks about thousands of items per look.
// - Once the looks have cost about what reading the IDs of every current item costs (a look is a round trip; an
//   ID of one large read costs about a hundredth of one), and the store holds no more than kMostWhole items, the
//   IDs of all current items are read once and answer every later check, whatever the writer's order.
//
// What was read is trusted only until the next write of any store of the process (StoreKeptRows' write
// generation): a purge committed by this process is seen at once, as a look of one item sees it. A purge by
// another process after the read is caught by the commit, which checks that every item it changes still exists.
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
  static constexpr size_t kLooksBeforeWhole = 1024;  // and at least a hundredth of the store's items
  static constexpr size_t kMostWhole = 4u << 20;    // IDs of a whole read (16 bytes each)

  // Drops what was read under an older write generation.
  void Forget(uint64_t generation);
  // Whether the looks so far have cost what a whole read would (estimating the store's items once).
  bool WholeReadPays(StoreRows& rows);
  HRESULT ReadWhole(StoreRows& rows);
  HRESULT LookAhead(StoreRows& rows, const GUID& id, bool* exists);

  uint64_t generation_ = 0;          // the write generation what is kept was read under
  std::unordered_set<GUID> known_;   // the items the last look found
  size_t ahead_ = kFewestAhead;      // how many items the last look asked for
  bool used_ = false;                // whether an item of the last look other than the asked one was asked for
  GUID asked_{};                     // the item the last look was for
  size_t looks_ = 0;                 // looks since the generation began
  bool whole_ = false;               // all current IDs are in all_
  std::vector<GUID> all_;            // sorted
  bool wholeTooLarge_ = false;       // the store holds more than kMostWhole items
  int64_t estimate_ = -1;            // the store's estimate of its item rows (-1: not asked; 0: none known)
};
