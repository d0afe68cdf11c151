// Paths: how a path in the platform's form ("C:\Logs\x.txt", "\\?\D:\x", "/srv/x", "data\x.ini") becomes a
// Linux path, and the platform's path calls built on that.
//
// Resolution rules (CvResolvePath):
// - "\" and "/" both separate. A path starting with one separator is an absolute Linux path.
// - "\\?\", "\\?\UNC\" and "\??\" prefixes are removed first.
// - "X:" goes through the drive table: HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\DOS Devices, value
//   "X:" (REG_MULTI_SZ, newest target first, or REG_SZ). The first target is used: a Linux folder, or a path of
//   the platform's form resolved in turn. "C:" is "/" while it has no value; another undefined letter, or a
//   target that is no folder path (a raw device), gives ERROR_PATH_NOT_FOUND.
// - "\\computer\share\rest" gives ERROR_BAD_NETPATH, for this computer too until the share table exists.
// - "\\.\" devices: ERROR_FILE_NOT_FOUND, except "\\.\MONO", which is $CORVANA_TRACE_FILE while that is set
//   (the file calls append to it).
// - Any other path is relative to the current directory. "." and ".." are applied to the text.
// - Names: CON, PRN, AUX, NUL, COM1-9, LPT1-9 (any case, any extension), < > : " | ? * and characters 1-31
//   give ERROR_INVALID_NAME.
// - Lookup: a component missing in its exact case is looked for case-insensitively in its folder and used when
//   exactly one entry matches; a missing final name ending in ".dll" becomes the ".so" file, one ending in
//   ".exe" the program without ending. Components after a missing folder stay as written.
// All functions are safe from any thread. Returned paths are Linux paths.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <string>

CV_BEGIN_EXPORTS

// Registry key and default of the drive table.
inline constexpr char16_t kCvDriveTableKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\DOS Devices";

// Resolves winPath (see above) into *linuxPath. Returns ERROR_SUCCESS or the Win32 error; does not set the
// thread's last error. The file need not exist.
DWORD CvResolvePath(const char16_t* winPath, std::string* linuxPath);

// The Win32 error for errno err from an operation on linuxPath: ENOENT is ERROR_PATH_NOT_FOUND when the folder
// holding linuxPath is missing, else ERROR_FILE_NOT_FOUND; EEXIST gives existsError (ERROR_FILE_EXISTS or
// ERROR_ALREADY_EXISTS as the calling function documents).
DWORD CvErrnoToWin32(int err, const std::string& linuxPath, DWORD existsError);

extern "C" {

// Buffer rule shared by the Get*DirectoryW/Get*PathW calls below: when the result fits, it is copied with its
// terminator and its length without terminator is returned; otherwise nothing is copied and the size needed
// (with terminator) is returned. 0 with the last error on failure.

// The Linux path of name, made absolute and with "." and ".." applied (the file system is not consulted).
// *filePart, when given, points into buffer at the last component (null when the path ends with "/").
DWORD GetFullPathNameW(LPCWSTR name, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
// $TMPDIR, else "/tmp", ending with "/".
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// "<path>/<first 3 of prefix><hex>.tmp" into buffer (MAX_PATH characters). unique 0: a number not in use is
// chosen and the empty file created; otherwise the name is only built. Returns the number used, or 0 with
// the last error (ERROR_DIRECTORY for a missing folder, ERROR_BUFFER_OVERFLOW when the name is too long).
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR buffer);
// The process's current directory (one per process, as on the platform).
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND for a missing folder, ERROR_DIRECTORY for a file.
BOOL SetCurrentDirectoryW(LPCWSTR path);

// Shell path helpers. They work on the text only ("\" and "/" both separate), except PathFileExistsW.
// Buffers passed for modification hold MAX_PATH characters.
BOOL PathFileExistsW(LPCWSTR path);
// Removes the last component and its separator ("C:\a\b" -> "C:\a", "C:\a" -> "C:\", "/a" -> "/").
// TRUE when something was removed.
BOOL PathRemoveFileSpecW(LPWSTR path);
// Appends a separator ("/" when the path uses "/" only, else "\") unless the path is empty or ends with one.
// Returns the terminator's address, or null when the result would not fit in MAX_PATH.
LPWSTR PathAddBackslashW(LPWSTR path);
// path + separator + more (more's leading separators dropped). FALSE when the result would not fit in MAX_PATH
// (path unchanged).
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
// The "." starting the last component's extension, or the terminator when there is none.
LPWSTR PathFindExtensionW(LPCWSTR path);
// The last component (a trailing separator stays part of it).
LPWSTR PathFindFileNameW(LPCWSTR path);
// Removes one pair of enclosing double quotes; TRUE when it did.
BOOL PathUnquoteSpacesW(LPWSTR path);

}  // extern "C"

CV_END_EXPORTS
