// The file "DataStore.ini" of a backup folder: the whole registry configuration of one data store, so that a
// backup carries its registration to another computer.
//
// Layout (an INI file, UTF-8 without mark, CR LF line ends):
//   [DataStore]                  Name="<data store name>"
//   [<name>]                     the values of the data store key itself; for a name that is also one of the
//                                subkey or file section names it is "..##Reserved##.." + name
//   [<subkey>]                   one section per direct subkey, named as the subkey
// Each value is a line "<value name>=<typed text>" ("<default>" for the unnamed value): "S_" + text (REG_SZ),
// "D_" + lower-case hexadecimal (REG_DWORD), "B_" + the 8 bytes as a little-endian 64-bit number in lower-case
// hexadecimal (8-byte REG_BINARY, the configuration's dates). Values of other types or sizes are not carried.
//
// Writing refuses what the file could not carry back unchanged (a line end in a text, a name that would read
// back as another name) instead of writing a file that restores something else. Reading refuses a malformed
// file with a clear error before anything is written; applying it either makes the whole key or nothing.
#pragma once

#include "CKSError.h"

#include <Base/Types.h>

#include <cstdint>
#include <string>
#include <vector>

struct KsIniValue {
  std::u16string name;  // empty: the key's unnamed value
  DWORD type = 0;       // REG_SZ, REG_DWORD or REG_BINARY (8 bytes)
  std::u16string text;  // REG_SZ
  uint64_t number = 0;  // REG_DWORD (low 32 bits) or the 8 bytes of REG_BINARY
};

struct KsIniKey {
  std::u16string subkey;  // empty: the data store key itself
  std::vector<KsIniValue> values;
};

struct KsDataStoreIniContent {
  std::u16string name;
  std::vector<KsIniKey> keys;  // the data store key's own section first when the file has one
};

// "DataStore.ini" in folder (a separator added when the folder does not end with one).
std::u16string KsDataStoreIniPath(const std::u16string& folder);

// The section that holds the values of the data store key of name.
std::u16string KsDataStoreOwnSection(const std::u16string& name);

// Writes the file for the data store key of name into folder; the file is written whole under a temporary
// name and then put in place, so a failure never leaves a half file. KSOM_E_CANNOT_READ_KEY with the key path
// when a key cannot be read; HRESULT_FROM_WIN32(ERROR_INVALID_DATA) naming the value for a value the file
// cannot carry; HRESULT_FROM_WIN32 of the system error when the file cannot be written.
HRESULT KsWriteDataStoreIni(CKSError& error, const std::u16string& name, const std::u16string& folder);

// Writes bytes as the whole file path: under a temporary name, flushed, then put in place, so that a failure never
// leaves a half file. HRESULT_FROM_WIN32 of the system error (raised on error) when it cannot be written.
HRESULT KsWriteWholeFile(CKSError& error, const std::u16string& path, const std::string& bytes);

// Reads and checks the whole file of folder. A missing or unreadable file gives the system error; a missing
// name, or Name "*", gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); anything malformed gives
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) naming the line.
HRESULT KsReadDataStoreIni(CKSError& error, const std::u16string& folder, KsDataStoreIniContent* content);

// Makes the data store key of content with every value. *created false when the key existed already (nothing
// is written then). On a failure the key made here is removed again; KSOM_E_CANNOT_WRITE_KEY with the path.
HRESULT KsApplyDataStoreIni(CKSError& error, const KsDataStoreIniContent& content, bool* created);
