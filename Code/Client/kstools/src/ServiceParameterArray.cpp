// The service parameter array: rows of {name, type, value} in a 3 x n SAFEARRAY of VARIANTs.
#include <KsTools/KsToolsParameters.h>

#include <Base/WideString.h>
#include <Com/OleAuto.h>

namespace {

constexpr VARTYPE kArrayType = VT_ARRAY | VT_VARIANT;
constexpr LONG kNameColumn = 0;
constexpr LONG kTypeColumn = 1;
constexpr LONG kValueColumn = 2;

bool IsTable(const VARIANT* array) {
  return array && array->vt == kArrayType && array->parray && SafeArrayGetDim(array->parray) == 2;
}

// The cell (column, row) counted from the lower bounds; null when it cannot be addressed.
VARIANT* Cell(SAFEARRAY* table, LONG column, LONG row) {
  LONG columnBase = 0, rowBase = 0, lastRow = -1;
  if (FAILED(SafeArrayGetLBound(table, 1, &columnBase)) || FAILED(SafeArrayGetLBound(table, 2, &rowBase)) ||
      FAILED(SafeArrayGetUBound(table, 2, &lastRow)) || row < 0 || rowBase + row > lastRow) {
    return nullptr;
  }
  LONG indices[2] = {columnBase + column, rowBase + row};
  void* cell = nullptr;
  return SUCCEEDED(SafeArrayPtrOfIndex(table, indices, &cell)) ? static_cast<VARIANT*>(cell) : nullptr;
}

LONG RowCount(SAFEARRAY* table) {
  LONG first = 0, last = -1;
  SafeArrayGetLBound(table, 2, &first);
  SafeArrayGetUBound(table, 2, &last);
  return last - first + 1;
}

void WriteRow(SAFEARRAY* table, LONG row, LPCWSTR name, LONG type, const void* value, bool withName) {
  if (withName) {
    VARIANT* nameCell = Cell(table, kNameColumn, row);
    VariantClear(nameCell);
    nameCell->vt = VT_BSTR;
    nameCell->bstrVal = SysAllocString(name);
  }
  VARIANT* typeCell = Cell(table, kTypeColumn, row);
  VariantClear(typeCell);
  typeCell->vt = VT_I4;
  typeCell->lVal = type;
  VARIANT* valueCell = Cell(table, kValueColumn, row);
  VariantClear(valueCell);
  if (type == KSTOOLS_PARAMETER_STRING || type == KSTOOLS_PARAMETER_STRING2) {
    valueCell->vt = VT_BSTR;
    valueCell->bstrVal = SysAllocString(value ? static_cast<LPCWSTR>(value) : u"");
  } else if (type == KSTOOLS_PARAMETER_INTEGER) {
    valueCell->vt = VT_I4;
    valueCell->lVal = value ? *static_cast<const LONG*>(value) : 0;
  }
}

// A new row at the end of the table in array (a new table for an empty VARIANT); its index, or -1.
LONG AppendRow(VARIANT* array) {
  if (array->vt == VT_EMPTY) {
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {1, 0}};
    SAFEARRAY* table = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!table) return -1;
    array->vt = kArrayType;
    array->parray = table;
    return 0;
  }
  if (!IsTable(array)) return -1;
  LONG rowBase = 0;
  SafeArrayGetLBound(array->parray, 2, &rowBase);
  const LONG rows = RowCount(array->parray);
  SAFEARRAYBOUND grown{static_cast<ULONG>(rows + 1), rowBase};
  return SUCCEEDED(SafeArrayRedim(array->parray, &grown)) ? rows : -1;
}

}  // namespace

LONG KsToolsGetServiceParameter(VARIANT* array, LONG index, BSTR* name, LONG* type, void** value) {
  if (!IsTable(array)) return 1;
  VARIANT* typeCell = Cell(array->parray, kTypeColumn, index);
  if (!typeCell) return 1;
  VARIANT* nameCell = Cell(array->parray, kNameColumn, index);
  VARIANT* valueCell = Cell(array->parray, kValueColumn, index);
  const LONG rowType = typeCell->vt == VT_I4 ? typeCell->lVal : 0;
  if (name) *name = nameCell && nameCell->vt == VT_BSTR ? nameCell->bstrVal : nullptr;
  if (type) *type = rowType;
  if (value) {
    const bool text = rowType == KSTOOLS_PARAMETER_STRING || rowType == KSTOOLS_PARAMETER_STRING2;
    *value = text ? static_cast<void*>(valueCell->vt == VT_BSTR ? valueCell->bstrVal : nullptr)
                  : static_cast<void*>(&valueCell->lVal);
  }
  return 0;
}

LONG KsToolsGetNamedServiceParameter(VARIANT* array, LPCWSTR name, LONG* type, void** value, LONG* index) {
  if (!name) return 1;
  BSTR rowName = nullptr;
  for (LONG row = 0; KsToolsGetServiceParameter(array, row, &rowName, nullptr, nullptr) == 0; ++row) {
    if (rowName && CvICompare(rowName, name) == 0) {
      KsToolsGetServiceParameter(array, row, nullptr, type, value);
      if (index) *index = row;
      return 0;
    }
  }
  return 1;
}

void KsToolsSetServiceParameter(VARIANT* array, LPCWSTR name, LONG type, const void* value) {
  if (!array || !name) return;
  LONG row = -1;
  if (KsToolsGetNamedServiceParameter(array, name, nullptr, nullptr, &row) == 0) {
    WriteRow(array->parray, row, name, type, value, false);
    return;
  }
  row = AppendRow(array);
  if (row >= 0) WriteRow(array->parray, row, name, type, value, true);
}
