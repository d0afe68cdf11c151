#include "recovery/KsRecoveryFolder.h"

#include "edm/KsRegKey.h"

#include <Base/Errors.h>
#include <Files/Paths.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kFolderValue[] = u"RecoveryLogFolder";

bool IsRooted(std::u16string_view name) {
  return (!name.empty() && (name[0] == u'\\' || name[0] == u'/')) || (name.size() >= 2 && name[1] == u':');
}

bool Inside(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            (folder == "/" || path[folder.size()] == '/'));
}

}  // namespace

std::u16string KsRecoveryFolderOf(const OLECHAR* dataStore) {
  KsRegKey stores, key;
  if (KsRegKeyOpenInstalledDataStores(stores, KEY_READ) != ERROR_SUCCESS ||
      key.Open(stores.Get(), dataStore, KEY_READ | stores.View()) != ERROR_SUCCESS) {
    return {};
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.Get(), kFolderValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(OLECHAR)) {
    return {};
  }
  std::vector<OLECHAR> text(size / sizeof(OLECHAR) + 1, 0);
  if (RegQueryValueExW(key.Get(), kFolderValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return text.data();
}

std::u16string KsNoRecoveryFolderText(const OLECHAR* dataStore) {
  return u"The data store '" + std::u16string(dataStore ? dataStore : u"") +
         u"' has no folder for recovery work: its setting \"" + kFolderValue + u"\" is not set.";
}

std::u16string KsOutsideRecoveryFolderText(const OLECHAR* dataStore, std::u16string_view folder,
                                           std::u16string_view place) {
  return u"'" + std::u16string(place) + u"' lies outside the folder for recovery work of the data store '" +
         std::u16string(dataStore ? dataStore : u"") + u"' ('" + std::u16string(folder) + u"', its setting \"" +
         kFolderValue + u"\"): recovery work is written only inside that folder.";
}

HRESULT KsPlaceDirectoryInFolder(std::u16string_view folder, const OLECHAR* directory, std::string* path) {
  const std::u16string_view given = directory ? std::u16string_view(directory) : std::u16string_view();
  if (given.empty()) return E_INVALIDARG;
  if (folder.empty()) return E_ACCESSDENIED;
  std::string folderPath;
  DWORD status = CvResolvePath(std::u16string(folder).c_str(), &folderPath);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  char buffer[PATH_MAX];
  if (!realpath(folderPath.c_str(), buffer)) {
    return HRESULT_FROM_WIN32(CvErrnoToWin32(errno, folderPath, ERROR_ALREADY_EXISTS));
  }
  const std::string folderReal = buffer;
  const std::u16string full =
      IsRooted(given) ? std::u16string(given) : std::u16string(folder) + u"/" + std::u16string(given);
  std::string target;
  status = CvResolvePath(full.c_str(), &target);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  // The existing part of the path, with its links followed, and the part still to be made.
  std::string existing = target, rest;
  while (!realpath(existing.c_str(), buffer)) {
    if (errno != ENOENT) return HRESULT_FROM_WIN32(CvErrnoToWin32(errno, existing, ERROR_ALREADY_EXISTS));
    const size_t slash = existing.rfind('/');
    if (slash == std::string::npos || slash == 0) return E_ACCESSDENIED;
    rest = existing.substr(slash) + rest;
    existing.resize(slash);
  }
  const std::string resolved = std::string(buffer) + rest;
  if (!Inside(resolved, folderReal)) return E_ACCESSDENIED;
  *path = resolved;
  return S_OK;
}

}  // namespace edm
