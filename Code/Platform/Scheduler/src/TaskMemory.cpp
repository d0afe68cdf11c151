#include "TaskMemory.h"

#include <Com/ComBase.h>

#include <cstring>

HRESULT CopyToTaskMemory(const std::u16string& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return S_OK;
}
