// The wire form of an array of the sample's records, built by hand so that tests can damage it: one array
// value per field of RpcSampleRecord (number, id, name, note, value, owner, code[0..3]).
#pragma once

#include <RpcSample/RpcSample.h>

#include <Com/OleAuto.h>

#include <iterator>
#include <vector>

// The columns of count records (numbers 0..count-1, empty texts and values, no owners). The caller clears them.
inline std::vector<VARIANT> RecordColumns(ULONG count) {
  const VARTYPE types[] = {VT_I4, VT_UI1, VT_BSTR, VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_UI1, VT_UI1, VT_UI1, VT_UI1};
  std::vector<VARIANT> columns;
  for (size_t j = 0; j < std::size(types); ++j) {
    VARIANT v;
    v.vt = VT_ARRAY | types[j];
    v.parray = SafeArrayCreateVector(types[j], 0, j == 1 ? count * sizeof(GUID) : count);
    if (j == 0) {
      for (ULONG i = 0; i < count; ++i) static_cast<LONG*>(v.parray->pvData)[i] = static_cast<LONG>(i);
    }
    columns.push_back(v);
  }
  return columns;
}

// Column j replaced by a vector of count elements of type vt.
inline void ReplaceColumn(std::vector<VARIANT>& columns, size_t j, VARTYPE vt, ULONG count) {
  VariantClear(&columns[j]);
  columns[j].vt = VT_ARRAY | vt;
  columns[j].parray = SafeArrayCreateVector(vt, 0, count);
}

inline void ClearValues(std::vector<VARIANT>& values) {
  for (VARIANT& v : values) VariantClear(&v);
}
