// Handle-based file calls: CreateFileW and what works on its handles.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Files/Files.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileInfoReader.h"
#include "FileObject.h"
#include "PathResolver.h"

namespace {

constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_READ_DATA;
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_WRITE_DATA | FILE_APPEND_DATA;

struct OpenRequest {
  std::string path;
  bool read = false;
  bool write = false;
  bool append = false;
  DWORD disposition = 0;
  DWORD flags = 0;
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

std::shared_ptr<FileObject> Reference(HANDLE handle) {
  return CvReferenceHandleAs<FileObject>(handle, CvObjectType::File, 0);
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int AccessMode(const OpenRequest& request) {
  int mode = request.read && request.write ? O_RDWR : (request.write ? O_WRONLY : O_RDONLY);
  if (request.append) mode |= O_APPEND;
  if (request.flags & FILE_FLAG_WRITE_THROUGH) mode |= O_DSYNC;
  return mode | O_CLOEXEC;
}

// Opens per the disposition. *existed tells whether CREATE_ALWAYS/OPEN_ALWAYS found the file. -1 with errno.
int OpenForDisposition(const OpenRequest& request, bool* existed) {
  int mode = AccessMode(request);
  mode_t permissions = (request.flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  const char* path = request.path.c_str();
  switch (request.disposition) {
    case CREATE_NEW: return open(path, mode | O_CREAT | O_EXCL, permissions);
    case OPEN_EXISTING: return open(path, mode);
    case TRUNCATE_EXISTING: return open(path, mode | O_TRUNC);
    default: break;
  }
  // CREATE_ALWAYS / OPEN_ALWAYS: create, or open what is there; retry when the file comes and goes meanwhile.
  int truncate = request.disposition == CREATE_ALWAYS ? O_TRUNC : 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(path, mode | O_CREAT | O_EXCL, permissions);
    if (fd >= 0 || errno != EEXIST) {
      *existed = false;
      return fd;
    }
    fd = open(path, mode | truncate);
    if (fd >= 0 || errno != ENOENT) {
      *existed = true;
      return fd;
    }
  }
  return -1;
}

HANDLE OpenFolder(const OpenRequest& request) {
  if (request.disposition == CREATE_NEW) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (!(request.flags & FILE_FLAG_BACKUP_SEMANTICS) || request.write) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(request.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(CvErrnoToWin32(errno, request.path, ERROR_FILE_EXISTS));
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = CvInsertHandle(std::make_shared<FileObject>(fd, request.path, false, false, true, false), 0);
  if (handle) SetLastError(request.disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle ? handle : INVALID_HANDLE_VALUE;
}

HANDLE OpenFile(OpenRequest& request, DWORD access) {
  if (request.disposition < CREATE_NEW || request.disposition > TRUNCATE_EXISTING ||
      (request.disposition == TRUNCATE_EXISTING && !request.write)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (IsFolder(request.path)) return OpenFolder(request);
  bool existed = false;
  int fd = OpenForDisposition(request, &existed);
  if (fd < 0) {
    SetLastError(CvErrnoToWin32(errno, request.path, ERROR_FILE_EXISTS));
    return INVALID_HANDLE_VALUE;
  }
  bool deleteOnClose = (request.flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  auto object = std::make_shared<FileObject>(fd, request.path, request.read, request.write, false, deleteOnClose);
  HANDLE handle = CvInsertHandle(std::move(object), access);
  if (!handle) return INVALID_HANDLE_VALUE;
  bool reportExisting = existed && (request.disposition == CREATE_ALWAYS || request.disposition == OPEN_ALWAYS);
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Moves the position; false with the last error set.
bool Seek(HANDLE file, LONGLONG distance, DWORD method, LONGLONG* position) {
  auto object = Reference(file);
  if (!object) return false;
  if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
  off_t base = 0;
  if (method == FILE_CURRENT) base = lseek(object->fd(), 0, SEEK_CUR);
  if (method == FILE_END) base = lseek(object->fd(), 0, SEEK_END);
  if (base < 0) return Fail(CvErrnoToWin32(errno, object->path(), ERROR_ALREADY_EXISTS));
  LONGLONG target = base + distance;
  if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
  if (lseek(object->fd(), target, SEEK_SET) < 0) {
    return Fail(CvErrnoToWin32(errno, object->path(), ERROR_ALREADY_EXISTS));
  }
  *position = target;
  return true;
}

bool SizeOf(HANDLE file, ULONGLONG* size) {
  auto object = Reference(file);
  if (!object) return false;
  FileInfo info;
  if (!FileInfoReader::FromDescriptor(object->fd(), &info)) {
    return Fail(CvErrnoToWin32(errno, object->path(), ERROR_ALREADY_EXISTS));
  }
  *size = info.size;
  return true;
}

int64_t OverlappedOffset(const OVERLAPPED* overlapped) {
  return static_cast<int64_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
}

}  // namespace

extern "C" {

HANDLE CreateFileW(LPCWSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  return CvLastErrorBoundary(INVALID_HANDLE_VALUE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> HANDLE {
    if (!name) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    ResolvedPath resolved;
    DWORD error = PathResolver::Resolve(name, PathResolver::Options{}, &resolved);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    OpenRequest request;
    request.path = resolved.linuxPath;
    request.read = (desiredAccess & kReadRights) != 0;
    request.write = (desiredAccess & kWriteRights) != 0;
    request.append = (desiredAccess & FILE_APPEND_DATA) && !(desiredAccess & (GENERIC_WRITE | GENERIC_ALL |
                                                                              FILE_WRITE_DATA | MAXIMUM_ALLOWED));
    request.disposition = creationDisposition;
    request.flags = flagsAndAttributes;
    if (resolved.traceDevice) {
      // The trace device takes lines only, appended whatever the disposition asks.
      request.read = false;
      request.write = request.append = true;
      request.disposition = OPEN_ALWAYS;
    }
    return OpenFile(request, desiredAccess);
  });
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto object = Reference(file);
  if (!object) return FALSE;
  if (!object->canRead() || object->folder()) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
  char* out = static_cast<char*>(buffer);
  DWORD done = 0;
  int64_t offset = overlapped ? OverlappedOffset(overlapped) : -1;
  while (done < toRead) {
    ssize_t n = offset >= 0 ? pread(object->fd(), out + done, toRead - done, offset + done)
                            : ::read(object->fd(), out + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(CvErrnoToWin32(errno, object->path(), ERROR_ALREADY_EXISTS));
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  if (overlapped) overlapped->InternalHigh = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto object = Reference(file);
  if (!object) return FALSE;
  if (!object->canWrite() || object->folder()) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer && toWrite) return Fail(ERROR_INVALID_PARAMETER);
  const char* in = static_cast<const char*>(buffer);
  DWORD done = 0;
  int64_t offset = overlapped ? OverlappedOffset(overlapped) : -1;
  while (done < toWrite) {
    ssize_t n = offset >= 0 ? pwrite(object->fd(), in + done, toWrite - done, offset + done)
                            : ::write(object->fd(), in + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written) *written = done;
      return Fail(n == 0 ? ERROR_DISK_FULL : CvErrnoToWin32(errno, object->path(), ERROR_ALREADY_EXISTS));
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  if (overlapped) overlapped->InternalHigh = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  LONGLONG move = distanceHigh ? static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<DWORD>(*distanceHigh))
                                                        << 32) | static_cast<DWORD>(distance))
                               : distance;
  LONGLONG position = 0;
  if (!Seek(file, move, moveMethod, &position)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(position >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod) {
  LONGLONG position = 0;
  if (!Seek(file, distance.QuadPart, moveMethod, &position)) return FALSE;
  if (newPosition) newPosition->QuadPart = position;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
  auto object = Reference(file);
  if (!object) return FALSE;
  if (!object->canWrite()) return Fail(ERROR_ACCESS_DENIED);
  off_t position = lseek(object->fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(object->fd(), position) != 0) {
    return Fail(CvErrnoToWin32(errno, object->path(), ERROR_ALREADY_EXISTS));
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto object = Reference(file);
  if (!object) return FALSE;
  if (!object->canWrite()) return Fail(ERROR_ACCESS_DENIED);
  if (fsync(object->fd()) != 0) return Fail(CvErrnoToWin32(errno, object->path(), ERROR_ALREADY_EXISTS));
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  ULONGLONG size = 0;
  if (!SizeOf(file, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  ULONGLONG value = 0;
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  if (!SizeOf(file, &value)) return FALSE;
  size->QuadPart = static_cast<LONGLONG>(value);
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto object = Reference(file);
  if (!object) return FALSE;
  FileInfo info;
  if (!FileInfoReader::FromDescriptor(object->fd(), &info)) {
    return Fail(CvErrnoToWin32(errno, object->path(), ERROR_ALREADY_EXISTS));
  }
  if (creation) *creation = info.creation;
  if (lastAccess) *lastAccess = info.lastAccess;
  if (lastWrite) *lastWrite = info.lastWrite;
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto object = Reference(file);
  if (!object) return FALSE;
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (lastAccess) times[0] = FileInfoReader::ToTimespec(*lastAccess);
  if (lastWrite) times[1] = FileInfoReader::ToTimespec(*lastWrite);
  if (futimens(object->fd(), times) != 0) return Fail(CvErrnoToWin32(errno, object->path(), ERROR_ALREADY_EXISTS));
  return TRUE;
}

}  // extern "C"
