// QueryIndex: indexed lookups ("the child whose name equals a value"). It reads the database's value index
// attrs(namekey, vt, val COLLATE NOCASE) (part of the schema) and answers candidate items for an equality with a
// text, without reading every item.
//
// Candidates are a superset of the answer at the transaction's read moment: rows of any moment and level whose
// text equals the value (ASCII letters folded); rows of the name holding a number, date, boolean or currency,
// when the text converts to one of them (a comparison converts); byte arrays equal to the text's bytes; every
// item with a pending change of the name.
// The caller verifies each candidate with the full comparison. (Texts equal only under non-ASCII case folding
// are not found.)
//
// Threads: takes the Store's lock for its SQL; otherwise like the transaction (one caller at a time).
#pragma once

#include "Store.h"

#include <string>
#include <vector>

struct VARIANT;

class QueryIndex {
 public:
  static HRESULT Candidates(StoreTransaction& txn, const std::u16string& name, const std::u16string& text,
                            std::vector<GUID>* out);
  // Candidates for one criterion the value index can serve, S_FALSE (out empty) for any other: equality (1)
  // and begins-with (13) with a non-empty text; equality and the order codes 2-5 with a number or a date.
  // For a number or date operand: rows holding a number or date within the range (widened by one, as a stored
  // integer compares with the operand rounded to it), and every row of the name holding a text, currency,
  // boolean, error code or bytes (their comparisons convert the operand). For begins-with: the texts in the
  // prefix's range (ASCII letters folded), the numbers when the text converts to one, and the byte arrays.
  static HRESULT Candidates(StoreTransaction& txn, const std::u16string& name, ULONG code, const VARIANT& operand,
                            std::vector<GUID>* out);
};
