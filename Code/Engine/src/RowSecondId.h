// RowSecondId: the second ID of a table row. For an item with a version it is that version: the child over
// the version link {14DD99E1-5203-11D1-0000-000000000000} made at the deepest level of the row source's
// context path (context-free last; the latest such link when several). Otherwise it is the link object of the
// item's first parent link that has one (a reference row names its reference object); otherwise the zero ID.
//
// Threads: none of its own; reads with the caller's transaction.
#pragma once

#include "Store.h"

class RowSecondId {
 public:
  // *out: the ID as above (GUID_NULL when none). Store failures as they come.
  static HRESULT Of(StoreTransaction& txn, const StorePath& path, const GUID& item, GUID* out);
};
