// INI profile files: "[section]" lines, "key=value" lines, ";" comment lines.
//
// Reading: names match case-insensitively and the first occurrence counts; values lose surrounding blanks and
// one pair of enclosing quotes (" or '); a line without "=" in a section is a key with an empty value. Files
// in UTF-16LE with a byte-order mark and UTF-8 with or without one are read.
// Writing: the whole file is rewritten to a temporary file and renamed over the original while "<file>.lock" is
// locked, so concurrent writers (threads or processes) lose nothing and readers never see half a file. Lines
// not touched stay as they were; a file keeps its encoding and line ends, a new file is UTF-8 without mark
// with CR LF.
// A bare file name ("DataStore.ini") lies in the platform's system folder (<state root>/windows); other names
// are paths (<Files/Paths.h>).
// List results are zero-separated and closed by a second zero; a list too long for the buffer is cut to
// size - 2 characters, which is the value returned.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

extern "C" {

// section null: all section names; key null: all keys of the section; else the value. Missing section, key or
// file: defaultValue without trailing blanks (null = ""). A value too long is cut to size - 1, returned.
// Returns the characters copied without the terminator(s).
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
// The value as a decimal (or 0x hexadecimal) number, leading digits only (none: 0); defaultValue when the key
// is missing.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// The section's lines "key=value" (blanks around them removed, comments left out) as a list.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);
// Creates the file. key null deletes the section, value null the key; a new section is appended to the file,
// a new key after its section's last line. All three null: TRUE (nothing is cached). FALSE with the last error
// on failure (ERROR_INVALID_PARAMETER for a null section with a key).
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

}  // extern "C"

CV_END_EXPORTS
