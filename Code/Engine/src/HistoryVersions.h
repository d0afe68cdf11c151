// HistoryVersions: the registry of history versions (document versions). A history version is a version item
// made by VersionSetBuilder (a frozen copy of a member, linked from it over {14DD99E1-5203-11D1-0000-
// 000000000000}); registering it tags it, context-free, with the date it stands for and the contexts it is
// kept for. Lists, purges and reverts work on registered versions only, so the live version links of the
// object layer (same role) are never taken for history.
//
// Threads: none of its own; reads and writes through the caller's transaction (its change set until commit).
// Errors: HRESULTs with error info set; nothing is undone on failure (the caller's transaction decides).
#pragma once

#include "Store.h"

#include <vector>

class HistoryVersions {
 public:
  // Tags each version as a history version at the date (0 = the transaction's base moment) for the contexts;
  // a version registered before keeps its earlier contexts too. A version that is not an item ->
  // KSCI_E_NOOBJECT; a past-moment transaction -> E_ACCESSDENIED.
  static HRESULT Register(StoreTransaction& txn, const std::vector<GUID>& versions, Moment date,
                          const std::vector<GUID>& contexts);
  // The history versions registered for the context with a date before `before`, ordered by date then ID.
  static HRESULT ListOlderThan(StoreTransaction& txn, const GUID& context, Moment before, std::vector<GUID>* out);
  // Removes the contexts from every history version dated before `before` (no contexts: all of them); a version
  // left with no context is purged for good. *purged (may be null) gets the purged IDs (the caller removes their
  // content streams).
  static HRESULT PurgeOlderThan(StoreTransaction& txn, Moment before, const std::vector<GUID>& contexts,
                                std::vector<GUID>* purged);
  // Whether the item is a registered history version (S_OK) or not (S_FALSE).
  static HRESULT IsRegistered(StoreTransaction& txn, const GUID& id);
  // The number of the item's history versions still needed by other versions (0 = its history can be removed).
  // A history version is needed while a live version relation ({14DD99E3-5203-11D1-0000-000000000000}, made by
  // the item operation AddVersionRelation) runs from it to another item: that newer version was made from it
  // and names it as its older version, so removing it would break the chain of versions.
  static HRESULT CountNeeded(StoreTransaction& txn, const GUID& item, LONG* count);
  // The item's latest history version dated at or before `at` (0 = any date). None -> KSCI_E_NOOBJECT.
  // *level (may be null) gets the level its values were read at (GUID_NULL = context-free).
  static HRESULT Find(StoreTransaction& txn, const GUID& item, Moment at, GUID* version, GUID* level);
  // Makes the item's values at the version's level those of its history version at `at`: values the version
  // holds are written there, values it lacks are deleted there. None -> KSCI_E_NOOBJECT.
  static HRESULT Revert(StoreTransaction& txn, const GUID& item, Moment at);
};
