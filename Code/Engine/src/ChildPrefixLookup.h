// ChildPrefixLookup: the texts of one name that the live children of one parent hold and that begin with a
// prefix (as a unique name is made), read in one statement: the value index's range of each form of the prefix,
// joined with the links to the parent. The general way (the prefix's candidates from the index, then a link
// lookup and a value read per candidate) costs a statement per candidate and reads rows of every moment and
// level; this one reads only the current context-free rows of the parent's live children.
//
// It serves what it can decide from the committed rows alone: an embedded store, a present-time transaction
// without pending changes, a lookup without context levels. Otherwise it answers S_FALSE and the caller takes
// the general way.
#pragma once

#include "Store.h"

#include <string>
#include <vector>

class ChildPrefixLookup {
 public:
  // forms: the prefix and its forms with the lookalike letters the index folds apart (QueryIndex::LookalikeForms);
  // role null: any role. The texts (VT_BSTR values only) in the index's ranges of the forms (ASCII letters folded),
  // each child once, into *out: the caller keeps those that begin with the prefix under its comparison.
  static HRESULT Texts(StoreTransaction& txn, const GUID& parent, const GUID* role, const std::u16string& name,
                       const std::vector<std::u16string>& forms, std::vector<std::u16string>* out);
};
