// KsIncompleteBackupMark: the file "BackupIncomplete.txt" a backup keeps in its folder from before it writes
// anything there until everything is written. A folder that holds it is no whole backup (its preparation failed,
// or the server stopped during it), whatever else the folder holds, and a restore refuses it by that name. A
// backup that succeeds takes the mark away.
#pragma once

#include "CKSError.h"

#include <Base/Types.h>

#include <string>

class KsIncompleteBackupMark {
 public:
  static constexpr char16_t kFileName[] = u"BackupIncomplete.txt";
  // The mark's path in folder.
  static std::u16string PathIn(const std::u16string& folder);
  // Writes the mark into folder (a line that says which data store's backup it marks); the system error as
  // HRESULT raised on error.
  static HRESULT Put(CKSError& error, const std::u16string& folder, const std::u16string& dataStore);
  // Takes the mark out of folder; the system error as HRESULT raised on error (a missing mark is no error).
  static HRESULT Remove(CKSError& error, const std::u16string& folder);
  // S_OK for a folder without the mark; for one with it HRESULT_FROM_WIN32(ERROR_INVALID_DATA) raised on error
  // with a text that names the folder and the mark.
  static HRESULT RefuseMarked(CKSError& error, const std::u16string& folder);
};
