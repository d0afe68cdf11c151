#include "KsDistinctValueRows.h"

#include "CKSError.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Com/ValueOrder.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace edm {

namespace {

bool IsMissing(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_NULL; }

std::u16string_view TextOf(const VARIANT& value) {
  return value.bstrVal ? std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)) : std::u16string_view();
}

// The bytes a value of a fixed-size type occupies in the VARIANT (0: not a fixed-size type).
size_t FixedSize(VARTYPE type) {
  switch (type) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    default: return 0;
  }
}

// Appends to key what identifies value among the values of one column: its type and its text without letter case,
// or its bytes. E_INVALIDARG for a value of a type no condition can compare.
HRESULT AppendKey(const VARIANT& value, std::u16string& key) {
  key.push_back(static_cast<char16_t>(IsMissing(value) ? VT_NULL : value.vt));
  if (IsMissing(value)) return S_OK;
  if (value.vt == VT_BSTR) {
    const std::u16string upper = CvToUpper(TextOf(value));
    key.push_back(static_cast<char16_t>(upper.size() & 0xFFFF));
    key.push_back(static_cast<char16_t>(upper.size() >> 16));
    key += upper;
    return S_OK;
  }
  const size_t size = FixedSize(value.vt);
  if (!size) return E_INVALIDARG;
  unsigned char bytes[8] = {};
  std::memcpy(bytes, &value.llVal, size);
  for (size_t i = 0; i < size; i += 2) key.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return S_OK;
}

// Orders two values of one column: texts without letter case, values of one type by value, other types by type
// code, a missing value last.
int CompareValues(const VARIANT& a, const VARIANT& b) {
  const bool aMissing = IsMissing(a), bMissing = IsMissing(b);
  if (aMissing || bMissing) return aMissing == bMissing ? 0 : (aMissing ? 1 : -1);
  if (a.vt != b.vt) return a.vt < b.vt ? -1 : 1;
  if (a.vt == VT_BSTR) return CvICompare(TextOf(a), TextOf(b));
  const HRESULT order = CvCompareValues(a, b, 0, 0);
  return order == VARCMP_LT ? -1 : (order == VARCMP_GT ? 1 : 0);
}

// The values of one document's row: columns VARIANTs.
HRESULT RowValues(const VARIANT& item, LONG columns, const VARIANT** row) {
  if (columns == 1) {
    *row = &item;
    return S_OK;
  }
  if (item.vt != (VT_ARRAY | VT_VARIANT) || !item.parray || SafeArrayGetDim(item.parray) != 1) return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(item.parray, 1, &lower);
  SafeArrayGetUBound(item.parray, 1, &upper);
  if (upper - lower + 1 != columns) return E_INVALIDARG;
  *row = static_cast<const VARIANT*>(item.parray->pvData);
  return S_OK;
}

}  // namespace

HRESULT KsGroupDistinctValueRows(CKSError& error, const VARIANT& read, LONG columns, bool keepNotCategorised,
                                 KsDistinctValueRows* rows) {
  if (!rows || columns < 1) return error.Raise(E_INVALIDARG);
  rows->columns = columns;
  rows->values.clear();
  if (read.vt == VT_EMPTY) return S_OK;
  if (read.vt != (VT_ARRAY | VT_VARIANT) || !read.parray || SafeArrayGetDim(read.parray) != 1) {
    return error.Raise(E_INVALIDARG);
  }
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(read.parray, 1, &lower);
  SafeArrayGetUBound(read.parray, 1, &upper);
  const auto* items = static_cast<const VARIANT*>(read.parray->pvData);
  const size_t count = upper >= lower ? static_cast<size_t>(upper - lower + 1) : 0;
  // Each distinct row once: its first document's values.
  std::vector<const VARIANT*> distinct;
  std::unordered_map<std::u16string, size_t> seen;
  std::u16string key;
  for (size_t i = 0; i < count; ++i) {
    const VARIANT* row = nullptr;
    if (FAILED(RowValues(items[i], columns, &row))) return error.Raise(E_INVALIDARG);
    key.clear();
    bool anyValue = false;
    for (LONG c = 0; c < columns; ++c) {
      if (FAILED(AppendKey(row[c], key))) return error.Raise(E_INVALIDARG);
      anyValue = anyValue || !IsMissing(row[c]);
    }
    if (!anyValue && !keepNotCategorised) continue;
    if (seen.emplace(key, distinct.size()).second) distinct.push_back(row);
  }
  std::sort(distinct.begin(), distinct.end(), [columns](const VARIANT* a, const VARIANT* b) {
    for (LONG c = 0; c < columns; ++c) {
      if (const int order = CompareValues(a[c], b[c])) return order < 0;
    }
    return false;
  });
  rows->values.reserve(distinct.size() * static_cast<size_t>(columns));
  for (const VARIANT* row : distinct) {
    for (LONG c = 0; c < columns; ++c) {
      VariantValue value;
      if (IsMissing(row[c])) {
        value.Ptr()->vt = VT_NULL;
      } else if (FAILED(VariantCopy(value.Ptr(), const_cast<VARIANT*>(&row[c])))) {
        return error.Raise(E_OUTOFMEMORY);
      }
      rows->values.push_back(std::move(value));
    }
  }
  return S_OK;
}

}  // namespace edm
