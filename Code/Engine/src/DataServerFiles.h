// DataServerFiles: the file side of the data server's maintenance: a database is its main file plus SQLite's
// "-wal" and "-shm" companions, and every operation here treats the three as one.
//
// All functions return HRESULTs with error information: a full disk -> KSCI_E_DISK_FULL (SQLite) or
// STG_E_MEDIUMFULL (file copies), other file failures -> KSCI_E_FILE_ERROR. None leaves a half-written target:
// copies go to a temporary file that is renamed into place only when complete.
#pragma once

#include <Base/Errors.h>

#include <string>

class Store;
class DataServerProgress;

class DataServerFiles {
 public:
  static bool Exists(const std::string& database);
  // A consistent copy of the open store into target (replaced when present), page by page through SQLite's
  // online backup, reporting progress; a stop asked by the sink -> KSCI_E_ABORTED (no target left).
  static HRESULT Backup(Store& store, const std::string& target, DataServerProgress* progress);
  // Copies the closed database source over target (companions of target removed).
  static HRESULT Install(const std::string& source, const std::string& target);
  // Removes the database and its companions; S_OK when there was nothing.
  static HRESULT Remove(const std::string& database);
  // Renames the database and its companions; a present target -> HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS).
  static HRESULT Move(const std::string& from, const std::string& to);
  // Creates the folder holding path (with its parents) when missing.
  static HRESULT MakeParent(const std::string& path);
};
