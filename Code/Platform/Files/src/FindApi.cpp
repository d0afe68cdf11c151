// FindFirstFileW / FindNextFileW / FindClose.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Files/Files.h>
#include <dirent.h>

#include <cerrno>

#include "FindObject.h"
#include "PathResolver.h"

namespace {

// * matches any run, ? one character; both ignore case.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || towlower(pattern[p]) == towlower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

HANDLE StartSearch(std::u16string_view full, LPWIN32_FIND_DATAW data) {
  size_t split = full.find_last_of(u"\\/");
  std::u16string_view pattern = split == std::u16string_view::npos ? full : full.substr(split + 1);
  std::u16string folderPart;
  if (split != std::u16string_view::npos) {
    folderPart = std::u16string(full.substr(0, split + 1));
  } else if (full.size() >= 2 && full[1] == u':') {  // "C:*.txt"
    folderPart = std::u16string(full.substr(0, 2)) + u"\\";
    pattern = full.substr(2);
  } else {
    folderPart = u".";
  }
  if (pattern.empty()) return FailHandle(ERROR_FILE_NOT_FOUND);
  if (!PathResolver::IsValidName(pattern, true)) return FailHandle(ERROR_INVALID_NAME);
  ResolvedPath folder;
  DWORD error = PathResolver::Resolve(folderPart, PathResolver::Options{}, &folder);
  if (error != ERROR_SUCCESS) return FailHandle(error);
  DIR* dir = opendir(folder.linuxPath.c_str());
  if (!dir) return FailHandle(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                  : CvErrnoToWin32(errno, folder.linuxPath, 0));
  bool all = pattern == u"*.*" || pattern == u"*";
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (all || Matches(pattern, Utf8ToWide(entry->d_name))) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  auto search = std::make_shared<FindObject>(folder.linuxPath, std::move(names));
  if (!search->Next(data)) return FailHandle(ERROR_FILE_NOT_FOUND);
  HANDLE handle = CvInsertHandle(std::move(search), 0);
  if (!handle) return INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  return handle;
}

}  // namespace

extern "C" {

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  return CvLastErrorBoundary(INVALID_HANDLE_VALUE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> HANDLE {
    if (!pattern || !data) return FailHandle(ERROR_INVALID_PARAMETER);
    return StartSearch(pattern, data);
  });
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  auto search = CvReferenceHandleAs<FindObject>(find, CvObjectType::FindFile, 0);
  if (!search) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!search->Next(data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (!CvReferenceHandle(find, CvObjectType::FindFile, 0)) return FALSE;
  return CloseHandle(find);
}

}  // extern "C"
