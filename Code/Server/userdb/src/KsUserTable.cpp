#include "KsUserTable.h"

#include <Com/OleAuto.h>

#include <utility>

namespace {

HRESULT PutCell(SAFEARRAY* array, LONG column, LONG row, VARIANT* value) {
  LONG at[2] = {column, row};
  const HRESULT hr = SafeArrayPutElement(array, at, value);
  VariantClear(value);
  return hr;
}

HRESULT PutText(SAFEARRAY* array, LONG column, LONG row, const std::u16string& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!value.bstrVal) return E_OUTOFMEMORY;
  return PutCell(array, column, row, &value);
}

HRESULT PutFlag(SAFEARRAY* array, LONG column, LONG row, bool flag) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return PutCell(array, column, row, &value);
}

HRESULT PutRow(SAFEARRAY* array, LONG row, const KsUserTableRow& user) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = user.number;
  HRESULT hr = PutCell(array, 0, row, &number);
  if (SUCCEEDED(hr)) hr = PutText(array, 1, row, user.name);
  if (SUCCEEDED(hr)) hr = PutText(array, kUserTableFullName, row, user.fullName);
  for (const auto& [column, text] :
       {std::pair{kUserTableInitials, &user.initials}, std::pair{kUserTableTitle, &user.title},
        std::pair{kUserTableDescription, &user.description}, std::pair{kUserTableUnit, &user.unit}})
    if (SUCCEEDED(hr) && !text->empty()) hr = PutText(array, column, row, *text);
  if (SUCCEEDED(hr)) hr = PutFlag(array, kUserTableActive, row, user.active);
  if (SUCCEEDED(hr)) hr = PutFlag(array, kUserTableLocked, row, user.locked);
  return hr;
}

}  // namespace

HRESULT KsAnswerUserTable(const std::vector<KsUserTableRow>& rows, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  if (rows.empty()) return S_OK;
  SAFEARRAYBOUND bounds[2] = {{kUserTableColumns, 0}, {static_cast<ULONG>(rows.size()), 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  if (!array) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  for (LONG row = 0; row < static_cast<LONG>(rows.size()) && SUCCEEDED(hr); ++row) hr = PutRow(array, row, rows[row]);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  return S_OK;
}
