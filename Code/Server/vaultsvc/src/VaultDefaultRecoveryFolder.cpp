#include "VaultDefaultRecoveryFolder.h"

#include "KsProductRoot.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Files/Paths.h>
#include <Registry/Registry.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr OLECHAR kFolderValue[] = u"RecoveryLogFolder";
constexpr OLECHAR kFolderName[] = u"/recovery";

}  // namespace

HRESULT VaultDefaultRecoveryFolder::Give(const std::u16string& dataStore, const std::u16string& dataFolder) {
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\" + dataStore;
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  if (RegQueryValueExW(key, kFolderValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    RegCloseKey(key);
    return S_FALSE;
  }
  const std::u16string folder = dataFolder + kFolderName;
  const std::string made = WideToUtf8(folder);
  HRESULT hr = S_OK;
  if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
    hr = HRESULT_FROM_WIN32(CvErrnoToWin32(errno, made, ERROR_ACCESS_DENIED));
  }
  if (SUCCEEDED(hr)) hr = KsRegSetString(key, kFolderValue, BStr(folder).Get());
  RegCloseKey(key);
  return hr;
}
