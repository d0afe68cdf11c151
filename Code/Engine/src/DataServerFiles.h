// DataServerFiles: the file side of the data server's maintenance: a database is its main file plus SQLite's
// "-wal" and "-shm" companions, and every operation here treats the three as one.
//
// All functions return HRESULTs with error information: a full disk -> KSCI_E_DISK_FULL (SQLite) or
// STG_E_MEDIUMFULL (file copies), other file failures -> KSCI_E_FILE_ERROR. None leaves a half-written target:
// copies go to a temporary file that is flushed and renamed into place only when complete, and the folder is
// flushed after the rename.
#pragma once

#include <Base/Errors.h>

#include <functional>
#include <string>
#include <system_error>

class Store;
class DataServerProgress;

class DataServerFiles {
 public:
  // The failure of a file operation on path: STG_E_MEDIUMFULL for a full disk (or quota), else KSCI_E_FILE_ERROR
  // with cannot ("The ... cannot be ...: ") before the path and the system's reason.
  static HRESULT FileFailure(const std::error_code& ec, const std::string& path, const char16_t* cannot);
  static bool Exists(const std::string& database);
  // A consistent copy of the open store into target (replaced when present), page by page through SQLite's
  // online backup, reporting progress; a stop asked by the sink -> KSCI_E_ABORTED (no target left). held, when
  // given, runs while the store's commits are held, as the copy's snapshot is taken: what it copies outside the
  // database is of the same state. The copy then records no file steps: held has published them in what it copied.
  static HRESULT Backup(Store& store, const std::string& target, DataServerProgress* progress,
                        const std::function<HRESULT()>& held = nullptr);
  // Puts a copy of the closed database source in the place of target, durably; source is only read. The copy is
  // written beside target and flushed. Then target's write-ahead log is run into target (a target open anywhere
  // -> KSCI_E_DB_LOCKED, and nothing else is done) and its companions removed, and target stays locked against
  // every connection until the copy is in its place. Meanwhile the copy is opened as Store::Open opens a data
  // store (a file that is no database of this engine -> KSCI_E_INCOMPATIBLEDATABASE; an older format is upgraded;
  // the file steps its commits left pending run) and made whole in its main file, progress (may be null) is told
  // step before + 1, and the copy is put in place. A failure before the rename leaves target as it was and no copy behind;
  // a failed flush of the folder after it is reported, though the copy is in place by then.
  static HRESULT Install(const std::string& source, const std::string& target, DataServerProgress* progress,
                         long before = 0);
  // Renames the finished, flushed file temporary over target (replaced at once) and flushes their folder, so that
  // the rename outlasts a crash. A failed rename leaves both as they were; a failed flush is reported, though
  // temporary is in place by then.
  static HRESULT PutInPlace(const std::string& temporary, const std::string& target);
  // Removes the database and its companions; S_OK when there was nothing.
  static HRESULT Remove(const std::string& database);
  // Renames the database and its companions; a present target -> HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS).
  static HRESULT Move(const std::string& from, const std::string& to);
  // Creates the folder holding path (with its parents) when missing.
  static HRESULT MakeParent(const std::string& path);
  // Writes source into the file copy (made or emptied) and flushes it to the disk (for files beside the database:
  // the test hook below does not act on it).
  static HRESULT CopyDurably(const std::string& source, const std::string& copy);
  // Flushes the folder, and so the names made or replaced in it (the test hook does not act on it either).
  static HRESULT Flush(const std::string& folder);

  // The file steps of Install and PutInPlace that a test may make fail.
  enum class Step { Write, Sync, Rename, SyncFolder };
  // For tests: fault(step), when set, is asked before each such step; an errno it returns fails the step as the
  // file system would have. nullptr removes it.
  static void SetFaultForTests(int (*fault)(Step step));
};
