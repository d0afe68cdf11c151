// The server computer's default engine version for new engine objects.
#include <KsTools/KsToolsCreation.h>
#include <KsTools/KsToolsUtilities.h>

#include <Base/Errors.h>

namespace {

constexpr char16_t kSubKey[] = u"\\Quarrystore";
constexpr char16_t kValue[] = u"DefaultEngine";

HRESULT FromWin32(LONG code) { return code == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(code); }

}  // namespace

HRESULT KsToolsGetDefaultEngine(LPCWSTR computer, DWORD* value) {
  if (!value) return E_POINTER;
  *value = 0;
  HKEY key = nullptr;
  HRESULT hr = KsToolsOpenProductKey(computer, TRUE, kSubKey, &key);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
  if (FAILED(hr)) return hr;
  DWORD type = 0, data = 0, size = sizeof data;
  const LONG status = RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_MORE_DATA) return S_OK;
  if (status != ERROR_SUCCESS) return FromWin32(status);
  if (type == REG_DWORD && size == sizeof data) *value = data;
  return S_OK;
}

HRESULT KsToolsSetDefaultEngine(LPCWSTR computer, DWORD value) {
  HKEY key = nullptr;
  HRESULT hr = KsToolsOpenProductKey(computer, FALSE, kSubKey, &key);
  if (FAILED(hr)) return hr;
  LONG status = ERROR_SUCCESS;
  if (value == 0) {
    status = RegDeleteValueW(key, kValue);
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  } else {
    status = RegSetValueExW(key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  RegCloseKey(key);
  return FromWin32(status);
}
