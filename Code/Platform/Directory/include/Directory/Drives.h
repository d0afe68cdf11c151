// Drive letters: the DOS device names "A:" to "Z:" of this computer and their targets. The table is the one the
// path calls read (kCvDriveTableKey in <Files/Paths.h>: one REG_MULTI_SZ value per letter, newest target first),
// so definitions persist and a letter mapped to a folder is usable in paths. Definitions stack: removing the newest
// brings the one before it back. "C:" is "/" while it has no definition of its own.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

constexpr DWORD DDD_RAW_TARGET_PATH = 0x1;
constexpr DWORD DDD_REMOVE_DEFINITION = 0x2;
constexpr DWORD DDD_EXACT_MATCH_ON_REMOVE = 0x4;
constexpr DWORD DDD_NO_BROADCAST_SYSTEM = 0x8;

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

extern "C" {
// deviceName is a drive name ("X:", any case; other names ERROR_INVALID_PARAMETER). Without
// DDD_REMOVE_DEFINITION target becomes the newest definition (kept as given, raw or a path). With it the newest
// definition goes (target null), or the newest that equals target (DDD_EXACT_MATCH_ON_REMOVE) or begins with it;
// ERROR_FILE_NOT_FOUND when none matches. Sets the last error on failure.
BOOL DefineDosDeviceW(DWORD flags, LPCWSTR deviceName, LPCWSTR target);
// The definitions of deviceName, newest first, each with its terminator and one more at the end; the count of
// characters stored. 0 with ERROR_FILE_NOT_FOUND for an undefined name, ERROR_INSUFFICIENT_BUFFER when they do not
// fit. A null deviceName is not supported (ERROR_INVALID_PARAMETER).
DWORD QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targets, DWORD maxChars);
// Bit n for each defined letter 'A' + n; C is always there.
DWORD GetLogicalDrives();
// The kind of a drive root ("X:\" or "X:"): DRIVE_FIXED for C and for a letter mapped to a folder path,
// DRIVE_REMOTE for a raw device target ("\Device\..."), DRIVE_NO_ROOT_DIR for an undefined letter or any other
// text.
UINT GetDriveTypeW(LPCWSTR rootPath);
}

CV_END_EXPORTS
