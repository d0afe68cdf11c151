// Path calls that return Linux paths: full path, temporary folder and names, current directory.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Files/Paths.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "PathResolver.h"

namespace {

// The shared buffer rule: copy with terminator and return the length, or return the size needed.
DWORD CopyOut(const std::u16string& text, DWORD bufferLength, LPWSTR buffer) {
  if (!buffer || text.size() + 1 > bufferLength) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.c_str();
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::u16string TempName(const std::string& folder, LPCWSTR prefix, UINT unique) {
  std::u16string name = Utf8ToWide(folder == "/" ? std::string() : folder) + u"/";
  std::u16string start = prefix ? std::u16string(prefix).substr(0, 3) : std::u16string();
  char hex[8];
  snprintf(hex, sizeof hex, "%X", unique & 0xFFFF);
  start += Utf8ToWide(hex);
  return name + start + u".tmp";
}

}  // namespace

extern "C" {

DWORD GetFullPathNameW(LPCWSTR name, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  return CvLastErrorBoundary(DWORD{0}, ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
    if (!name || !*name) {
      SetLastError(ERROR_INVALID_NAME);
      return 0;
    }
    ResolvedPath resolved;
    DWORD error = PathResolver::Resolve(name, PathResolver::Options{false, false}, &resolved);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return 0;
    }
    std::u16string full = Utf8ToWide(resolved.linuxPath);
    size_t last = std::u16string_view(name).find_last_not_of(u"\\/");
    bool endsWithSeparator = last != std::u16string_view::npos && name[last + 1] != 0 && full != u"/";
    if (endsWithSeparator) full += u"/";
    DWORD result = CopyOut(full, bufferLength, buffer);
    if (filePart && result < bufferLength) {
      size_t slash = full.find_last_of(u'/');
      *filePart = endsWithSeparator || full == u"/" ? nullptr : buffer + slash + 1;
    }
    SetLastError(ERROR_SUCCESS);
    return result;
  });
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  return CvLastErrorBoundary(DWORD{0}, ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
    const char* tmp = getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/') folder += '/';
    return CopyOut(Utf8ToWide(folder), bufferLength, buffer);
  });
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR buffer) {
  return CvLastErrorBoundary(UINT{0}, ERROR_NOT_ENOUGH_MEMORY, [&]() -> UINT {
    if (!path || !buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    std::string folder;
    DWORD error = CvResolvePath(path, &folder);
    if (error == ERROR_SUCCESS && !IsFolder(folder)) error = ERROR_DIRECTORY;
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return 0;
    }
    UINT number = unique & 0xFFFF;
    bool create = number == 0;
    if (create) {
      auto now = std::chrono::steady_clock::now().time_since_epoch().count();
      number = static_cast<UINT>((now ^ getpid()) & 0xFFFF);
    }
    for (UINT attempt = 0; attempt < 0x10000; ++attempt, number = (number + 1) & 0xFFFF) {
      if (number == 0) continue;
      std::u16string name = TempName(folder, prefix, number);
      if (name.size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
      }
      if (create) {
        int fd = open(WideToUtf8(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
          SetLastError(CvErrnoToWin32(errno, folder + "/x", ERROR_FILE_EXISTS));
          return 0;
        }
        close(fd);
      }
      std::copy(name.begin(), name.end(), buffer);
      buffer[name.size()] = 0;
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
  });
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  return CvLastErrorBoundary(DWORD{0}, ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
    std::string folder = CurrentDirectory();
    if (folder.empty()) {
      SetLastError(CvErrnoToWin32(errno, ".", ERROR_ALREADY_EXISTS));
      return 0;
    }
    return CopyOut(Utf8ToWide(folder), bufferLength, buffer);
  });
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    std::string folder;
    DWORD error = path ? CvResolvePath(path, &folder) : ERROR_INVALID_PARAMETER;
    if (error == ERROR_SUCCESS && chdir(folder.c_str()) != 0) {
      int err = errno;
      struct stat st{};
      bool isFile = stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
      error = err == ENOTDIR && isFile ? ERROR_DIRECTORY : CvErrnoToWin32(err, folder, ERROR_ALREADY_EXISTS);
    }
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return FALSE;
    }
    return TRUE;
  });
}

}  // extern "C"
