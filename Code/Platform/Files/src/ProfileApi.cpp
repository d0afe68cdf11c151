// INI profile calls over IniFile: reads take the file as it is; writes rewrite it whole under a lock on the file,
// keeping its owner and permissions.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Files/Paths.h>
#include <Files/Profile.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "IniFile.h"

namespace {

// A bare name lies in the system folder; anything with a separator is a path.
DWORD ProfilePath(LPCWSTR fileName, std::string* path) {
  if (!fileName || !*fileName) return ERROR_INVALID_PARAMETER;
  std::u16string_view name(fileName);
  if (name.find_first_of(u"\\/:") == std::u16string_view::npos) {
    std::string dir;
    if (DWORD status = CvStateDir("windows", &dir); status != ERROR_SUCCESS) return status;
    *path = dir + "/" + WideToUtf8(name);
    return ERROR_SUCCESS;
  }
  return CvResolvePath(fileName, path);
}

// Reads the whole file; false with errno when it cannot be read (ENOENT: missing).
bool ReadAll(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16384];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
  }
  int saved = errno;
  close(fd);
  errno = saved;
  return n == 0;
}

// Loads the file named by fileName; false (last error set) when missing or unreadable.
bool Load(LPCWSTR fileName, IniFile* ini) {
  std::string path, bytes;
  DWORD error = ProfilePath(fileName, &path);
  if (error == ERROR_SUCCESS && !ReadAll(path, &bytes)) error = CvErrnoToWin32(errno, path, ERROR_FILE_EXISTS);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  ini->Parse(bytes);
  SetLastError(ERROR_SUCCESS);
  return true;
}

DWORD CopyValue(std::u16string_view value, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t count = std::min<size_t>(value.size(), size - 1);
  std::copy_n(value.data(), count, buffer);
  buffer[count] = 0;
  return static_cast<DWORD>(count);
}

// Zero-separated, closed by a second zero; cut to size - 2 when too long.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::u16string all;
  for (const auto& item : items) all += item + u'\0';
  if (all.size() + 1 <= size) {
    std::copy(all.begin(), all.end(), buffer);
    buffer[all.size()] = 0;
    if (all.empty() && size > 1) buffer[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::copy_n(all.data(), size - 2, buffer);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

std::u16string DefaultText(LPCWSTR defaultValue) {
  std::u16string text = defaultValue ? defaultValue : u"";
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  return text;
}

bool WriteAllAt(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Rewrites the locked file itself: its space is taken first, so a full disk leaves the old text whole.
bool WriteInPlace(int fd, const std::string& bytes) {
  if (!bytes.empty()) {
    const int error = posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
      errno = error;
      return false;
    }
  }
  return WriteAllAt(fd, bytes) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fdatasync(fd) == 0;
}

// Writes bytes to a temporary file beside path, with the owner, group and permissions of the file it replaces
// (held), and renames it over path. False with errno set; *instead set when the replacement cannot be made as the
// file was (a folder the process may not write, an owner it may not give), so the file is to be written in place.
bool ReplaceFile(const std::string& path, const struct stat& held, const std::string& bytes, bool* instead) {
  static std::atomic<unsigned> counter{0};
  *instead = false;
  const std::string temporary = path + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
  const mode_t mode = held.st_mode & 07777;
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *instead = errno == EACCES || errno == EPERM || errno == EROFS;
    return false;
  }
  const bool sameOwner = held.st_uid == geteuid() && held.st_gid == getegid();
  bool ok = sameOwner || fchown(fd, held.st_uid, held.st_gid) == 0;
  *instead = !ok;
  ok = ok && WriteAllAt(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  int saved = errno;
  close(fd);
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  saved = ok ? errno : saved;
  unlink(temporary.c_str());
  errno = saved;
  return false;
}

// Writes bytes as path's whole text. The file (locked, fd) is replaced by a new one where the process can make it
// as the old one was, so a reader sees the old text or the new one; otherwise (another account's file it may write
// but whose folder it may not, or whose owner it cannot give) it is rewritten in place. A file just made keeps what
// the process's umask left of 0666.
bool WriteFileText(const std::string& path, int fd, const std::string& bytes) {
  struct stat held{};
  if (fstat(fd, &held) != 0) return false;
  bool inPlace = false;
  if (ReplaceFile(path, held, bytes, &inPlace)) return true;
  return inPlace && WriteInPlace(fd, bytes);
}

// Takes the lock of path: an exclusive flock on the file itself, made when missing. A waiter that was handed a file
// replaced meanwhile (no longer the file at that name) opens the name again. Returns the open file, or -1 with errno
// set.
int TakeLock(const std::string& path) {
  for (;;) {
    const int lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0) return -1;
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat held{}, named{};
    if (fstat(lock, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      return lock;
    }
    close(lock);
  }
}

// Runs edit on the file's lines under the file's lock and writes the result back. Last error set.
template <class Edit>
BOOL EditFile(LPCWSTR fileName, Edit edit) {
  std::string path;
  DWORD error = ProfilePath(fileName, &path);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  const int lock = TakeLock(path);
  if (lock < 0) {
    SetLastError(CvErrnoToWin32(errno, path, ERROR_FILE_EXISTS));
    return FALSE;
  }
  std::string bytes;
  bool ok = ReadAll(path, &bytes) || errno == ENOENT;
  if (ok) {
    IniFile ini;
    ini.Parse(bytes);
    edit(ini);
    ok = WriteFileText(path, lock, ini.Serialize());
  }
  error = ok ? ERROR_SUCCESS : CvErrnoToWin32(errno, path, ERROR_FILE_EXISTS);
  close(lock);
  SetLastError(error);
  return ok ? TRUE : FALSE;
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
  return CvLastErrorBoundary(DWORD{0}, ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
    IniFile ini;
    bool loaded = Load(fileName, &ini);
    if (!section) return CopyList(loaded ? ini.SectionNames() : std::vector<std::u16string>(), buffer, size);
    if (!key) {
      std::vector<std::u16string> keys;
      if (loaded && ini.Keys(section, &keys)) return CopyList(keys, buffer, size);
    } else {
      std::u16string value;
      if (loaded && ini.Value(section, key, &value)) return CopyValue(value, buffer, size);
    }
    return CopyValue(DefaultText(defaultValue), buffer, size);
  });
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  return CvLastErrorBoundary(UINT{0}, ERROR_NOT_ENOUGH_MEMORY, [&]() -> UINT {
    IniFile ini;
    std::u16string value;
    if (!section || !key || !Load(fileName, &ini) || !ini.Value(section, key, &value)) {
      return static_cast<UINT>(defaultValue);
    }
    bool hex = value.size() > 2 && value[0] == u'0' && (value[1] == u'x' || value[1] == u'X');
    return static_cast<UINT>(wcstol(value.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10));
  });
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName) {
  return CvLastErrorBoundary(DWORD{0}, ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
    IniFile ini;
    std::vector<std::u16string> lines;
    if (section && Load(fileName, &ini)) ini.SectionLines(section, &lines);
    return CopyList(lines, buffer, size);
  });
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, fileName);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    if (!section && !key && !value) return TRUE;  // "flush the cache": nothing is cached
    if (!section) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return EditFile(fileName, [&](IniFile& ini) {
      if (!key) {
        ini.DeleteSection(section);
      } else if (!value) {
        ini.DeleteKey(section, key);
      } else {
        ini.SetValue(section, key, value);
      }
    });
  });
}

}  // extern "C"
