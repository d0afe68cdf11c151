#include "TemporaryLocation.h"

#include <KsTools/KsToolsUtilities.h>

#include <Base/Errors.h>
#include <Registry/Registry.h>

#include <vector>

namespace {

constexpr char16_t kParametersKey[] = u"\\File System\\Parameters";
constexpr char16_t kValue[] = u"TemporaryLocation";

}  // namespace

CString TemporaryLocation::Read(const char16_t* computer) {
  HKEY key = nullptr;
  if (FAILED(KsToolsOpenProductKey(computer, TRUE, kParametersKey, &key))) return CString();
  std::vector<char16_t> buffer(kMaxChars + 1, u'\0');
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
  const LONG status =
      RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return CString();
  // The text ends at the length read (a terminator stored with it ends it sooner).
  const int length = static_cast<int>(size / sizeof(char16_t));
  return CString(CString(buffer.data(), length).GetString());
}

HRESULT TemporaryLocation::Write(const char16_t* computer, const CString& folder) {
  HKEY key = nullptr;
  HRESULT hr = KsToolsOpenProductKey(computer, FALSE, kParametersKey, &key);
  if (FAILED(hr)) return hr;
  const LONG status = RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.GetString()),
                                     static_cast<DWORD>((folder.GetLength() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}
