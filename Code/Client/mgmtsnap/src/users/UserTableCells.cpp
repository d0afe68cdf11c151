#include "UserTableCells.h"

CString KsTableText(const CcVariant& table, LONG row, LONG column) {
  CcVariant cell;
  if (!table.GetElement(row, column, &cell) || V_VT(&cell) != VT_BSTR || !V_BSTR(&cell)) return CString();
  return CString(V_BSTR(&cell));
}

LONG KsTableNumber(const CcVariant& table, LONG row, LONG column) {
  CcVariant cell;
  if (!table.GetElement(row, column, &cell) || V_VT(&cell) != VT_I4) return 0;
  return V_I4(&cell);
}
