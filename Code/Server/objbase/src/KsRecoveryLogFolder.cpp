#include "KsRecoveryLogFolder.h"

#include "KsProductRoot.h"

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Files/Paths.h>
#include <Registry/Registry.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

std::u16string_view WithoutTrailingSeparators(std::u16string_view path) {
  while (path.size() > 1 && IsSeparator(path.back())) path.remove_suffix(1);
  return path;
}

// The folder part of path (up to its last separator, without it); empty when it has none.
std::u16string_view ParentOf(std::u16string_view path) {
  const size_t cut = path.find_last_of(u"/\\");
  return cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut);
}

}  // namespace

std::u16string KsDataStoreOwnFolder(std::u16string_view dataFolder, std::u16string_view streamRoot) {
  const std::u16string_view data = WithoutTrailingSeparators(dataFolder);
  const std::u16string_view streams = WithoutTrailingSeparators(streamRoot);
  if (data == streams) return std::u16string(data);
  const std::u16string_view parent = ParentOf(data);
  // A parent that is the file system's root, or a drive's, is shared by unrelated folders: no data store's own.
  const bool owned = !parent.empty() && !(parent.size() == 2 && parent[1] == u':');
  return owned && parent == ParentOf(streams) ? std::u16string(parent) : std::u16string(data);
}

std::u16string KsRecoveryLogFolderIn(std::u16string_view ownFolder) {
  return std::u16string(WithoutTrailingSeparators(ownFolder)) + u"/recovery";
}

HRESULT KsMakeRecoveryLogFolder(const std::u16string& folder) {
  std::string path;
  const DWORD status = CvResolvePath(folder.c_str(), &path);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return HRESULT_FROM_WIN32(CvErrnoToWin32(errno, path, ERROR_ACCESS_DENIED));
  }
  return S_OK;
}

HRESULT KsGiveRecoveryLogFolder(const std::u16string& dataStore, const std::u16string& folder, bool keepSet) {
  HKEY stores = nullptr;
  HRESULT hr = KsOpenInstalledDataStoresKey(KEY_READ, &stores);
  if (FAILED(hr)) return hr;
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExW(stores, dataStore.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  RegCloseKey(stores);
  if (opened != ERROR_SUCCESS) return HRESULT_FROM_WIN32(opened);
  const bool set = RegQueryValueExW(key, kKsRecoveryLogFolderValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  if (keepSet && set) {
    RegCloseKey(key);
    return S_FALSE;
  }
  hr = KsMakeRecoveryLogFolder(folder);
  if (SUCCEEDED(hr)) hr = KsRegSetString(key, kKsRecoveryLogFolderValue, BStr(folder).Get());
  RegCloseKey(key);
  return hr;
}
