// Files: the platform's file calls over Linux files. File and find handles live in the process's kernel-object
// handle table (<Sync/KernelObject.h>); CloseHandle closes a file handle, FindClose a find handle.
//
// Contracts shared by every call here:
// - Paths go through CvResolvePath (<Files/Paths.h>): "\" or "/", drive letters, case-insensitive lookup.
// - Failures return FALSE / INVALID_HANDLE_VALUE / the documented failure value and set the thread's last
//   error from errno: ENOENT 2 (3 when a folder on the way is missing), EACCES/EPERM 5, EEXIST 80 or 183,
//   ENOSPC 112, ENOTEMPTY 145, ENAMETOOLONG 206, EXDEV 17, EBUSY 32.
// - Share modes are accepted and not enforced. Calls on one handle from several threads are serialised by
//   the kernel (the file position is shared, as on the platform).
// - File times are FILETIMEs (UTC). The creation time is the Linux birth time where the file system keeps
//   one, else the last write time.
#pragma once

#include <Base/Export.h>
#include <Files/Paths.h>
#include <Files/Profile.h>
#include <Sync/CompletionPort.h>

CV_BEGIN_EXPORTS

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Access rights beyond GENERIC_* (<Base/Types.h>).
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_LIST_DIRECTORY = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
constexpr DWORD FILE_ALL_ACCESS = 0x001F01FF;
constexpr DWORD FILE_GENERIC_READ = 0x00120089;
constexpr DWORD FILE_GENERIC_WRITE = 0x00120116;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes and flags.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// SetFilePointer(Ex) origins and failure values.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// MoveFileExW flags.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// GetFileAttributesExW levels.
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

extern "C" {

// Opens or creates a file. GENERIC_READ / GENERIC_WRITE (or the FILE_* data rights) choose the access; a
// folder opens only with FILE_FLAG_BACKUP_SEMANTICS (else ERROR_ACCESS_DENIED) and serves times and sizes.
// CREATE_NEW on an existing file: ERROR_FILE_EXISTS. CREATE_ALWAYS and OPEN_ALWAYS succeed with last error
// ERROR_ALREADY_EXISTS when the file existed, else 0. TRUNCATE_EXISTING needs write access.
// FILE_FLAG_WRITE_THROUGH syncs every write; FILE_FLAG_DELETE_ON_CLOSE removes the file when its last handle
// goes; other flags are hints. FILE_ATTRIBUTE_READONLY on a new file leaves nobody write access.
// The caller owns the handle (CloseHandle).
HANDLE CreateFileW(LPCWSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Reads up to toRead bytes; *read 0 at the end of the file (success). With overlapped, reads synchronously at
// its Offset/OffsetHigh and leaves the file position alone.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
// Writes all bytes or fails (ERROR_DISK_FULL when the disk is full; *written then tells how many went out).
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
// Returns the new position's low 32 bits (high bits in *distanceHigh when given; the distance is then 64
// bits). INVALID_SET_FILE_POINTER with the last error on failure (ERROR_NEGATIVE_SEEK before the start);
// the last error is 0 on success, since that value can be a valid position.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod);
// Cuts or extends the file at the current position.
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
// INVALID_FILE_SIZE with the last error on failure (last error 0 on success).
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// Any pointer may be null. SetFileTime ignores the creation time (Linux cannot set it).
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

// A folder or a read-only file gives ERROR_ACCESS_DENIED.
BOOL DeleteFileW(LPCWSTR name);
// An existing target needs MOVEFILE_REPLACE_EXISTING (else ERROR_ALREADY_EXISTS). Across file systems a file is
// copied and removed with MOVEFILE_COPY_ALLOWED, else ERROR_NOT_SAME_DEVICE. MOVEFILE_WRITE_THROUGH returns
// once the move is on disk. MOVEFILE_DELAY_UNTIL_REBOOT: ERROR_NOT_SUPPORTED.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
// MoveFileExW with MOVEFILE_COPY_ALLOWED.
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
// Copies contents, permissions and last write time. failIfExists: an existing target gives ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
// ERROR_ALREADY_EXISTS when it exists, ERROR_PATH_NOT_FOUND when the parent is missing.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY for a file.
BOOL RemoveDirectoryW(LPCWSTR path);
// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY (the owner cannot write), or FILE_ATTRIBUTE_NORMAL when
// neither applies. INVALID_FILE_ATTRIBUTES with the last error on failure.
DWORD GetFileAttributesW(LPCWSTR name);
BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);
// Only FILE_ATTRIBUTE_READONLY has an effect, on files: set, nobody may write; cleared, the owner may.
// Folders accept it without change (a read-only folder would refuse new files, which the platform's does not).
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);
// Any output may be null; a null folder is the current directory.
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER* freeBytesAvailableToCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);

// pattern: a folder path and a last component with * and ? (matched case-insensitively; "*.*" matches every
// name). "." and ".." are listed. Entries are taken when the search starts. ERROR_FILE_NOT_FOUND when nothing
// matches, ERROR_PATH_NOT_FOUND for a missing folder. The caller owns the handle (FindClose).
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
// ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

}  // extern "C"

CV_END_EXPORTS
