// QueryIndex: the value index behind indexed lookups ("the child whose name equals a value"). It keeps an
// index attrs(namekey, vt, val COLLATE NOCASE) in the store's database (created on first use) and answers
// candidate items for an equality with a text, without reading every item.
//
// Candidates are a superset of the answer at the transaction's read moment: rows of any moment and level whose
// text equals the value (ASCII letters folded); every row of the name holding a value that is not text, when
// the text converts to another type (a comparison converts); every item with a pending change of the name.
// The caller verifies each candidate with the full comparison. (Texts equal only under non-ASCII case folding
// are not found.)
//
// Threads: takes the Store's lock for its SQL; otherwise like the transaction (one caller at a time).
#pragma once

#include "Store.h"

#include <string>
#include <vector>

class QueryIndex {
 public:
  static HRESULT Candidates(StoreTransaction& txn, const std::u16string& name, const std::u16string& text,
                            std::vector<GUID>* out);

 private:
  static HRESULT EnsureIndex(Store& store);
};
