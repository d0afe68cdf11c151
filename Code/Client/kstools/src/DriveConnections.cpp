// The vault remembered for each drive of the vault file-system service: one REG_SZ value per drive name.
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsUtilities.h>

#include "RegistryValue.h"

#include <Base/Errors.h>
#include <Com/OleAuto.h>

#include <cwctype>
#include <string>

namespace {

constexpr char16_t kConnectionsKey[] = u"\\File System\\Connections";

std::u16string DriveName(WCHAR letter) { return {static_cast<char16_t>(towupper(letter)), u':'}; }

}  // namespace

HRESULT KsOpenDriveConnectionsKey(LPCWSTR computer, BOOL readOnly, HKEY* key) {
  return KsToolsOpenProductKey(computer, readOnly, kConnectionsKey, key);
}

HRESULT KsReadDriveConnection(HKEY key, WCHAR letter, BSTR* location) {
  if (!location) return E_POINTER;
  *location = nullptr;
  DWORD type = 0;
  std::vector<BYTE> bytes;
  if (LONG status = kstools::ReadRegistryValue(key, DriveName(letter).c_str(), &type, &bytes)) {
    return kstools::HresultOf(status);
  }
  if (type != REG_SZ || bytes.size() < sizeof(char16_t) || bytes.size() % sizeof(char16_t)) return E_UNEXPECTED;
  const std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / sizeof(char16_t));
  *location = SysAllocString(text.c_str());  // up to the terminator
  return *location ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsWriteDriveConnection(HKEY key, WCHAR letter, LPCWSTR location) {
  return kstools::HresultOf(kstools::WriteRegistryText(key, DriveName(letter).c_str(), location));
}

HRESULT KsDeleteDriveConnection(HKEY key, WCHAR letter) {
  return kstools::HresultOf(RegDeleteValueW(key, DriveName(letter).c_str()));
}
