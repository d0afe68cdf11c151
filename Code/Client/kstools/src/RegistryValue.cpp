#include "RegistryValue.h"

#include <Base/Errors.h>
#include <Com/OleAuto.h>

#include <string_view>

namespace kstools {

LONG ReadRegistryValue(HKEY key, LPCWSTR name, DWORD* type, std::vector<BYTE>* bytes) {
  bytes->clear();
  // The size is asked for first and read again when the value grew in between.
  for (;;) {
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    bytes->resize(size);
    status = RegQueryValueExW(key, name, nullptr, type, size ? bytes->data() : nullptr, &size);
    if (status == ERROR_MORE_DATA) continue;
    if (status == ERROR_SUCCESS) bytes->resize(size);
    return status;
  }
}

LONG WriteRegistryText(HKEY key, LPCWSTR name, LPCWSTR text) {
  const DWORD size = text ? static_cast<DWORD>((std::u16string_view(text).size() + 1) * sizeof(char16_t)) : 0;
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
}

HRESULT ReadRegistryString(HKEY key, LPCWSTR name, BSTR* text) {
  *text = nullptr;
  DWORD type = 0;
  std::vector<BYTE> bytes;
  const LONG status = ReadRegistryValue(key, name, &type, &bytes);
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return HresultOf(status);
  if (type != REG_SZ || bytes.size() < sizeof(char16_t)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  const std::u16string value(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / sizeof(char16_t));
  *text = SysAllocString(value.c_str());
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT HresultOf(LONG code) { return code > 0 ? HRESULT_FROM_WIN32(static_cast<DWORD>(code)) : code; }

}  // namespace kstools
