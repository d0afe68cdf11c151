// What the snap-in reads from the "DataStore.ini" that preparing a vault for backup writes beside the backup: the
// vault's name, and a description of its engine and paths for the restore pages. Only a file of that name is read;
// values carry a type mark "S_" or "D_" in front, which is dropped.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

class DataStoreIni {
 public:
  // Engine library kinds.
  enum Kind : int {
    kOther = 0, kQuarrystore = 1, kSqlServer = 2, kOracle = 4, kQuarrystore3 = 8, kSqlServer3 = 16, kOracle3 = 32,
    kQuarrystore5 = 64, kSqlServer5 = 128, kOracle5 = 256,
  };

  // The kind of an engine library file name (any case; a folder in front is ignored).
  static int EngineLibraryKind(const CString& library);
  // A value of the file without its type mark; fallback when it is missing. Values are read up to 260 characters.
  static CString ReadValue(const CString& path, const char16_t* section, const char16_t* key,
                           const CString& fallback);
  // The vault's name; empty when path is no DataStore.ini or names no vault.
  static CString Name(const CString& path);
  // The description of the vault's engine and paths; empty under the same conditions.
  static CString Describe(const CString& path);
};

// The forms the wizards call: LocalAlloc texts the caller frees with LocalFree; null when the file is refused.
LPWSTR KsGetDataStoreIniName(const char16_t* path);
LPWSTR KsDescribeDataStoreIni(const char16_t* path);
int KsEngineLibraryKind(const char16_t* library);
