// QueryIds: what an ID given to a new query (or added to one) stands for. An ID naming an item is that item;
// an ID naming no item but the class of some items stands for those instances (ordered by ID, read filter
// applied), so a query given a class ID selects the class's instances.
//
// Threads: none of its own; runs on the caller's transaction.
#pragma once

#include "Store.h"

#include <vector>

class QueryIds {
 public:
  // Appends what id stands for to *out. S_OK when it named an item or a class with instances; S_FALSE (out
  // unchanged, no error information) when it named neither; store failures as they come.
  static HRESULT Expand(StoreTransaction& txn, const GUID& id, std::vector<GUID>* out);
  // The members a new query gets from ids: each expanded as above; an ID naming neither is kept as given.
  static HRESULT Resolve(StoreTransaction& txn, const std::vector<GUID>& ids, std::vector<GUID>* out);
};
