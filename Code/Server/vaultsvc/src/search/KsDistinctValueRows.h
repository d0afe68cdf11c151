// The nodes of a navigation level: the distinct combinations of values that the level's properties take among a
// set of documents, read for the whole set in one call of the engine (one row of values per document) and grouped
// here in one pass.
//
// Values are grouped as the engine compares them in conditions (texts without letter case), so that choosing a
// node selects exactly the documents it stands for; the first spelling met names the node. A document without a
// value in any of the level's properties is "not categorised": its row (all VT_NULL) is kept only when asked for.
// Rows come out ordered by their values, column by column (texts without letter case, numbers and dates by value),
// a missing value after every value.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/VariantValue.h>

#include <vector>

class CKSError;

namespace edm {

struct KsDistinctValueRows {
  LONG columns = 0;
  // rows * columns values, row by row; a missing value is VT_NULL.
  std::vector<VariantValue> values;
  LONG Rows() const { return columns ? static_cast<LONG>(values.size() / static_cast<size_t>(columns)) : 0; }
};

// Groups read, the engine's answer to reading `columns` paths of every document (columns 1: VT_ARRAY|VT_VARIANT of
// one value per document; more: an array of rows, each VT_ARRAY|VT_VARIANT of `columns` values; VT_EMPTY: no
// documents), into *rows. keepNotCategorised keeps the row of documents without any value. E_INVALIDARG raised for
// columns below 1 or an answer of another shape; E_OUTOFMEMORY when a value cannot be copied.
HRESULT KsGroupDistinctValueRows(CKSError& error, const VARIANT& read, LONG columns, bool keepNotCategorised,
                                 KsDistinctValueRows* rows);

}  // namespace edm
