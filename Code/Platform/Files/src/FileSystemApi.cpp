// Path-based file calls: delete, move, copy, folders, attributes, free space.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Files/Files.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "FileInfoReader.h"
#include "PathResolver.h"

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL FailErrno(const std::string& path, DWORD existsError) {
  return Fail(CvErrnoToWin32(errno, path, existsError));
}

// Resolves name or sets the last error.
bool ResolveOrFail(LPCWSTR name, std::string* path) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  DWORD error = CvResolvePath(name, path);
  return error == ERROR_SUCCESS || Fail(error);
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool SyncPath(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Copies from's contents, permission bits and times into to. false with errno set.
bool CopyContents(const std::string& from, const std::string& to, bool failIfExists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st{};
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) errno = EACCES;
    close(in);
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0600);
  if (out < 0) {
    int saved = errno;
    close(in);
    errno = saved;
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buffer + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = ENOSPC;
        ok = false;
      } else {
        done += w;
      }
    }
    if (!ok) break;
  }
  int saved = errno;
  if (ok) {
    timespec times[2] = {st.st_atim, st.st_mtim};
    ok = fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0;
    saved = errno;
  }
  close(out);
  close(in);
  errno = saved;
  return ok;
}

bool TargetExists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

BOOL MoveAcrossDevices(const std::string& from, const std::string& to, DWORD flags) {
  struct stat st{};
  if (stat(from.c_str(), &st) != 0) return FailErrno(from, ERROR_ALREADY_EXISTS);
  if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(st.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
  // Copy beside the target, then rename into place, so a failed copy never leaves half a target.
  std::string temporary = to + ".~move" + std::to_string(getpid());
  if (!CopyContents(from, temporary, true)) {
    DWORD error = CvErrnoToWin32(errno, to, ERROR_ALREADY_EXISTS);
    unlink(temporary.c_str());
    return Fail(error);
  }
  if ((flags & MOVEFILE_WRITE_THROUGH) && !SyncPath(temporary)) {
    unlink(temporary.c_str());
    return FailErrno(to, ERROR_ALREADY_EXISTS);
  }
  int renamed = (flags & MOVEFILE_REPLACE_EXISTING)
                    ? rename(temporary.c_str(), to.c_str())
                    : renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (renamed != 0) {
    DWORD error = CvErrnoToWin32(errno, to, ERROR_ALREADY_EXISTS);
    unlink(temporary.c_str());
    return Fail(error);
  }
  unlink(from.c_str());
  return TRUE;
}

}  // namespace

extern "C" {

BOOL DeleteFileW(LPCWSTR name) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    std::string path;
    if (!ResolveOrFail(name, &path)) return FALSE;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return FailErrno(path, ERROR_ALREADY_EXISTS);
    // The platform refuses to delete folders and read-only files.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) return Fail(ERROR_ACCESS_DENIED);
    if (unlink(path.c_str()) != 0) return FailErrno(path, ERROR_ALREADY_EXISTS);
    return TRUE;
  });
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(ERROR_NOT_SUPPORTED);
    std::string from, to;
    if (!ResolveOrFail(existing, &from) || !ResolveOrFail(target, &to)) return FALSE;
    if (!TargetExists(from)) return FailErrno(from, ERROR_ALREADY_EXISTS);
    int moved = (flags & MOVEFILE_REPLACE_EXISTING)
                    ? rename(from.c_str(), to.c_str())
                    : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EXDEV) return MoveAcrossDevices(from, to, flags);
    if (moved != 0) return FailErrno(errno == ENOENT ? to : from, ERROR_ALREADY_EXISTS);
    if ((flags & MOVEFILE_WRITE_THROUGH) && !SyncPath(ParentOf(to))) return FailErrno(to, ERROR_ALREADY_EXISTS);
    return TRUE;
  });
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) { return MoveFileExW(existing, target, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    std::string from, to;
    if (!ResolveOrFail(existing, &from) || !ResolveOrFail(target, &to)) return FALSE;
    if (!TargetExists(from)) return FailErrno(from, ERROR_FILE_EXISTS);
    if (!CopyContents(from, to, failIfExists)) return FailErrno(to, ERROR_FILE_EXISTS);
    return TRUE;
  });
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    std::string folder;
    if (!ResolveOrFail(path, &folder)) return FALSE;
    if (mkdir(folder.c_str(), 0777) != 0) {
      return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : CvErrnoToWin32(errno, folder, ERROR_ALREADY_EXISTS));
    }
    return TRUE;
  });
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    std::string folder;
    if (!ResolveOrFail(path, &folder)) return FALSE;
    if (rmdir(folder.c_str()) != 0) {
      int err = errno;
      return Fail(err == ENOTDIR && TargetExists(folder) ? ERROR_DIRECTORY
                                                         : CvErrnoToWin32(err, folder, ERROR_ALREADY_EXISTS));
    }
    return TRUE;
  });
}

DWORD GetFileAttributesW(LPCWSTR name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(name, GetFileExInfoStandard, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
    std::string path;
    if (!ResolveOrFail(name, &path)) return FALSE;
    FileInfo file;
    if (!FileInfoReader::FromPath(path, &file)) return FailErrno(path, ERROR_ALREADY_EXISTS);
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    data->dwFileAttributes = file.attributes;
    data->ftCreationTime = file.creation;
    data->ftLastAccessTime = file.lastAccess;
    data->ftLastWriteTime = file.lastWrite;
    data->nFileSizeHigh = static_cast<DWORD>(file.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(file.size);
    return TRUE;
  });
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    std::string path;
    if (!ResolveOrFail(name, &path)) return FALSE;
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return FailErrno(path, ERROR_ALREADY_EXISTS);
    // On the platform a folder's read-only mark does not stop anyone writing into it; here it would.
    if (S_ISDIR(st.st_mode)) return TRUE;
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    if (chmod(path.c_str(), mode) != 0) return FailErrno(path, ERROR_ALREADY_EXISTS);
    return TRUE;
  });
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER* freeBytesAvailableToCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    std::string path = ".";
    if (folder && !ResolveOrFail(folder, &path)) return FALSE;
    struct statvfs vfs{};
    if (statvfs(path.c_str(), &vfs) != 0) return FailErrno(path, ERROR_ALREADY_EXISTS);
    if (freeBytesAvailableToCaller) freeBytesAvailableToCaller->QuadPart = ULONGLONG(vfs.f_bavail) * vfs.f_frsize;
    if (totalBytes) totalBytes->QuadPart = ULONGLONG(vfs.f_blocks) * vfs.f_frsize;
    if (totalFreeBytes) totalFreeBytes->QuadPart = ULONGLONG(vfs.f_bfree) * vfs.f_frsize;
    return TRUE;
  });
}

}  // extern "C"
