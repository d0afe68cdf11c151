#include "recovery/KsRecoveryFolder.h"
#include "recovery/KsRecoveryLogFile.h"

#include "edm/KsRegKey.h"
#include "KsRecoveryLogFolder.h"

#include <Base/Errors.h>
#include <Files/Paths.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace edm {

std::u16string KsRecoveryFolderOf(const OLECHAR* dataStore) {
  KsRegKey stores, key;
  if (KsRegKeyOpenInstalledDataStores(stores, KEY_READ) != ERROR_SUCCESS ||
      key.Open(stores.Get(), dataStore, KEY_READ | stores.View()) != ERROR_SUCCESS) {
    return {};
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.Get(), kKsRecoveryLogFolderValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(OLECHAR)) {
    return {};
  }
  std::vector<OLECHAR> text(size / sizeof(OLECHAR) + 1, 0);
  if (RegQueryValueExW(key.Get(), kKsRecoveryLogFolderValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                       &size) != ERROR_SUCCESS) {
    return {};
  }
  return text.data();
}

std::u16string KsNoRecoveryFolderText(const OLECHAR* dataStore) {
  return u"The data store '" + std::u16string(dataStore ? dataStore : u"") +
         u"' has no folder for recovery work: its setting \"" + kKsRecoveryLogFolderValue + u"\" is not set.";
}

std::u16string KsOutsideRecoveryFolderText(const OLECHAR* dataStore, std::u16string_view folder,
                                           std::u16string_view place) {
  return u"'" + std::u16string(place) + u"' lies outside the folder for recovery work of the data store '" +
         std::u16string(dataStore ? dataStore : u"") + u"' ('" + std::u16string(folder) + u"', its setting \"" +
         kKsRecoveryLogFolderValue + u"\"): recovery work is written only inside that folder.";
}

std::u16string KsClosedRecoveryFolderText(const OLECHAR* dataStore, std::u16string_view folder,
                                          std::u16string_view account, std::u16string_view own,
                                          std::u16string_view place) {
  std::u16string text = u"'" + std::u16string(place) + u"' cannot be written as " + std::u16string(account) +
                        u": the folder for recovery work of the data store '" +
                        std::u16string(dataStore ? dataStore : u"") + u"' ('" + std::u16string(folder) +
                        u"', its setting \"" + kKsRecoveryLogFolderValue +
                        u"\"), or a folder on the way to that place, is closed to that account, and a recovery log is "
                        u"written there with its caller's own identity.";
  if (!own.empty()) {
    text += u" The account's own recovery logs go into '" + std::u16string(own) +
            u"' (a relative name is taken there).";
  }
  return text;
}

std::u16string KsAccountRecoveryFolder(std::u16string_view folder, std::u16string_view account) {
  const size_t cut = account.find_last_of(u'\\');
  const std::u16string_view name = cut == std::u16string_view::npos ? account : account.substr(cut + 1);
  if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"/\\:") != std::u16string_view::npos ||
      name.find(u'\0') != std::u16string_view::npos) {
    return {};
  }
  std::u16string own(folder);
  while (own.size() > 1 && (own.back() == u'/' || own.back() == u'\\')) own.pop_back();
  return own + u"/" + std::u16string(name);
}

std::u16string KsOutsideAccountRecoveryFolderText(const OLECHAR* dataStore, std::u16string_view own,
                                                  std::u16string_view account, std::u16string_view place) {
  return u"'" + std::u16string(place) + u"' lies outside the folder of " + std::u16string(account) +
         u"'s own recovery logs ('" + std::u16string(own) +
         u"', below the folder for recovery work of the data store '" + std::u16string(dataStore ? dataStore : u"") +
         u"', its setting \"" + kKsRecoveryLogFolderValue + u"\"), where a relative name is taken.";
}

std::u16string KsUnusableAccountRecoveryFolderText(const OLECHAR* dataStore, std::u16string_view own,
                                                   std::u16string_view account) {
  return u"The folder of " + std::u16string(account) + u"'s own recovery logs ('" + std::u16string(own) +
         u"', below the folder for recovery work of the data store '" + std::u16string(dataStore ? dataStore : u"") +
         u"') cannot take a log: what is there is no folder of the vault server's own that only it may write.";
}

HRESULT KsMakeAccountRecoveryFolder(const std::u16string& own) {
  HRESULT hr = KsMakeRecoveryLogFolder(own);
  if (FAILED(hr)) return hr;
  std::string path;
  const DWORD status = CvResolvePath(own.c_str(), &path);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return HRESULT_FROM_WIN32(CvErrnoToWin32(errno, path, ERROR_ALREADY_EXISTS));
  const bool servers = S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  return servers ? S_OK : E_ACCESSDENIED;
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
  std::string target;
  status = CvResolvePath(KsRecoveryLogFile::InFolder(folder, given).c_str(), &target);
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
  if (!KsRecoveryLogFile::Inside(resolved, folderReal)) return E_ACCESSDENIED;
  *path = resolved;
  return S_OK;
}

}  // namespace edm
