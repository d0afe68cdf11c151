#include "KsByteArrayValue.h"

#include <Com/OleAuto.h>

std::vector<BYTE> KsBytesOf(const VARIANT& value) {
  if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray || SafeArrayGetDim(value.parray) != 1) return {};
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(value.parray, 1, &lower);
  SafeArrayGetUBound(value.parray, 1, &upper);
  if (upper < lower) return {};
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(value.parray, &data))) return {};
  const auto* first = static_cast<const BYTE*>(data);
  std::vector<BYTE> bytes(first, first + (upper - lower + 1));
  SafeArrayUnaccessData(value.parray);
  return bytes;
}
