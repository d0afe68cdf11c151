// RowSource: the rows of an engine query handed to a table view (IKSRowSource). It keeps its own row list (a
// snapshot of the query's members, then edited by AppendObject/RemoveObject) and reads the values of its
// columns when rows are asked for, through the query's transaction.
//
// Row layout: column 0 the braced ID text of the item, column 1 the second ID text (its version item or link
// object, see RowSecondId; the zero ID when none), then one value per column path (VT_EMPTY where there is none).
//
// Threads: none of its own; used by one caller at a time, like the transaction it reads with.
#pragma once

#include "EngineErrorSupport.h"
#include "PathExpression.h"
#include "QueryMembers.h"
#include "QueryObject.h"

#include <memory>
#include <string>
#include <vector>

class RowSource : public CvObjectRoot, public IKSRowSource, public EngineErrorSupport {
 public:
  // A source over ids with one value column per name (plain names or path texts; a malformed path fails with
  // its parse code). sortColumn -1 keeps the order of ids, else rows are ordered by that column's values
  // (stable; no value first when ascending). *out: one reference owned by the caller.
  static HRESULT Create(std::shared_ptr<QueryContext> context, StorePath path, const std::vector<std::u16string>& names,
                        const std::vector<GUID>& ids, LONG sortColumn, bool ascending, IKSRowSource** out);
  // Appends rows to a writer: AppendRows(n, 2, columns) then one SetRows with the IDs (item, second ID read
  // through txn and path) and values.
  static HRESULT WriteRows(IKSTableViewWrite* writer, StoreTransaction& txn, const StorePath& path,
                           const std::vector<GUID>& ids, const std::vector<std::vector<StoreValue>>& rows);

  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override;

  HRESULT GetRowCount(LONG* rows) override;
  HRESULT GetColumnCount(LONG* columns) override;
  HRESULT GetRowIdText(LONG row, BSTR* text) override;
  HRESULT GetRowSecondIdText(LONG row, BSTR* text) override;
  HRESULT GetRows(LONG first, LONG count, VARIANT* rows) override;
  HRESULT AppendObject(BSTR idText) override;
  HRESULT RemoveObject(BSTR idText) override;
  HRESULT FindRow(BSTR key, LONG* row) override;

 private:
  RowSource() = default;
  HRESULT Sort(LONG column, bool ascending);
  HRESULT MakeRow(const GUID& id, VARIANT* out);

  std::shared_ptr<QueryContext> context_;
  StorePath path_;
  std::vector<PathExpression> columns_;
  QueryMembers rows_;
};
