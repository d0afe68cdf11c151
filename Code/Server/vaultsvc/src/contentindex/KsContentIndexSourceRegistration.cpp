#include "contentindex/KsContentIndexSourceRegistration.h"

#include "KsModelIds.h"

#include <Com/ComBase.h>
#include <Registry/Registry.h>
#include <ftindex/FtIndexIds.h>

namespace edm {

HRESULT KsContentIndexSourceRegistration::Register(const std::u16string& dataStore) {
  if (dataStore.empty()) return E_INVALIDARG;
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFtIndexSourcesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                   &key, nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  const std::u16string source = CvGuidToString(kKsContentIndexSourceClassId);
  status = RegSetValueExW(key, dataStore.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(source.c_str()),
                          static_cast<DWORD>((source.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

}  // namespace edm
