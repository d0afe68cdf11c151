// VersionSetBuilder: makes the history versions of a set of items at a date. Each version is a new item of the
// member's class holding the member's attribute values seen at the date through the context path (written
// context-free on the version), linked from the member over {14DD99E1-5203-11D1-0000-000000000000} with the
// link dated at the date and made at the path's last level (context-free for an empty path). Streams are not
// copied here: the item copy service freezes them.
//
// Threads: none of its own; writes into the caller's transaction (its change set until commit).
#pragma once

#include "Store.h"

#include <vector>

class VersionSetBuilder {
 public:
  // date 0 = the transaction's base moment. *versions: one new ID per member, in member order. A member that
  // is not an item -> KSCI_E_NOOBJECT; a past-moment transaction -> E_ACCESSDENIED; nothing is undone on
  // failure (the caller's transaction decides).
  static HRESULT Build(StoreTransaction& txn, const std::vector<GUID>& members, Moment date, const StorePath& path,
                       std::vector<GUID>* versions);
};
