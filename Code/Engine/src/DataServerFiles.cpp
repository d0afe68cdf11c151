#include "DataServerFiles.h"

#include "DataServerProgress.h"
#include "SqliteFailure.h"
#include "Store.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineCodes.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char16_t kSource[] = u"Engine data server";
// The database's log files, and its side database of counters (Store::CountersPath) with that one's log files: they
// go where the file goes, and a file put in the database's place (a restore) takes the counters it brings.
const std::string kCompanions[] = {"-wal", "-shm", "-journal", Store::kCountersSuffix,
                                   std::string(Store::kCountersSuffix) + "-wal",
                                   std::string(Store::kCountersSuffix) + "-shm",
                                   std::string(Store::kCountersSuffix) + "-journal"};

HRESULT FileError(const std::error_code& ec, const std::string& path) {
  return DataServerFiles::FileFailure(ec, path, u"The database file cannot be used: ");
}

HRESULT RemoveOne(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  return ec ? FileError(ec, path) : S_OK;
}

HRESULT RemoveCompanions(const std::string& database) {
  for (const std::string& suffix : kCompanions) {
    HRESULT hr = RemoveOne(database + suffix);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT FileErrno(int err, const std::string& path) {
  return FileError(std::error_code(err, std::generic_category()), path);
}

std::atomic<int (*)(DataServerFiles::Step)> g_fault{nullptr};

// The errno a test's hook makes the step fail with; 0 without one.
int Injected(DataServerFiles::Step step) {
  auto fault = g_fault.load();
  return fault ? fault(step) : 0;
}

// Copies the open file in into the open file out; 0 or the errno. injected: the test hook may fail the writes.
int CopyBytes(int in, int out, bool injected) {
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    if (int err = injected ? Injected(DataServerFiles::Step::Write) : 0) return err;
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 ? 0 : errno;
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = ::write(out, buffer.data() + put, static_cast<size_t>(got - put));
      if (n < 0 && errno != EINTR) return errno;
      if (n > 0) put += n;
    }
  }
}

// Writes source into the file copy (made or emptied) and flushes it to the disk; 0 or the errno. injected: the
// test hook may fail the steps (the database's copies; the content streams' are not the hook's).
int CopySynced(const std::string& source, const std::string& copy, bool injected = true) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = out < 0 ? errno : CopyBytes(in, out, injected);
  if (!err && injected) err = Injected(DataServerFiles::Step::Sync);
  if (!err && ::fsync(out) != 0) err = errno;
  if (out >= 0 && ::close(out) != 0 && !err) err = errno;
  ::close(in);
  return err;
}

// Flushes the folder, and so the names made or replaced in it; 0 or the errno. injected: as for CopySynced.
int SyncFolder(const std::string& folder, bool injected = true) {
  if (int err = injected ? Injected(DataServerFiles::Step::SyncFolder) : 0) return err;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// The connection that settled a database (Settle), kept open so that its exclusive lock keeps every other
// connection, of this process or another, from reading or writing the file until Release. It keeps its log file
// on closing: the log it opened was removed with the companions, and the name may by then belong to a log of
// the file put in the database's place.
class SettledDatabase {
 public:
  SettledDatabase() = default;
  ~SettledDatabase() { Release(); }
  SettledDatabase(const SettledDatabase&) = delete;
  SettledDatabase& operator=(const SettledDatabase&) = delete;

  void Keep(sqlite3* db) {
    int persist = 1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);  // its log is empty: nothing to run
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    db_ = db;
  }
  void Release() {
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Makes the database (the one a restore replaces, or the copy it puts in place) whole in its main file, so that
// its companions can go. A connection in write-ahead mode keeps a shared lock on the file for as long as it is
// open, so the exclusive lock taken here is refused while any connection, of this process or another, has the
// database open. Exclusive locking mode keeps the lock the first read takes and reads the log into private
// memory, without the shared-memory file (which is removed with the log); the checkpoint runs the log into the
// main file and flushes it, and a hot rollback journal is rolled back by the first read. A file SQLite cannot
// read as a database is beyond its log's help: its companions are only removed. With held, a settled database
// stays locked by *held instead of being closed.
HRESULT Settle(const std::string& database, SettledDatabase* held = nullptr) {
  if (!DataServerFiles::Exists(database)) return RemoveCompanions(database);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT; PRAGMA wal_checkpoint(TRUNCATE)",
                      nullptr, nullptr, nullptr);
  const bool noRoom = SqliteNoRoom(rc, db);
  const std::string message = noRoom ? sqlite3_errstr(SQLITE_FULL) : db ? sqlite3_errmsg(db) : "out of memory";
  if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  if (held && rc == SQLITE_OK) {
    held->Keep(db);
  } else {
    sqlite3_close(db);  // the last connection: the log, now empty, is deleted
  }
  const std::u16string where = u"The database '" + Utf8ToWide(database) + u"' ";
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return CvSetErrorInfo(KSCI_E_DB_LOCKED, kSource, (where + u"is in use; it is not replaced.").c_str());
    default:
      return CvSetErrorInfo(noRoom ? KSCI_E_DISK_FULL : KSCI_E_FILE_ERROR, kSource,
                            (where + u"cannot take in its write-ahead log: " + Utf8ToWide(message)).c_str());
  }
  std::error_code ec;
  const std::string log = database + "-wal";
  if (rc == SQLITE_OK && fs::exists(log, ec) && fs::file_size(log, ec) != 0)
    return CvSetErrorInfo(KSCI_E_FILE_ERROR, kSource, (where + u"keeps its write-ahead log.").c_str());
  return RemoveCompanions(database);
}

// Opens the copy of a backup as the engine's normal open does, which refuses a file that is no database of this
// engine, brings an older format to the current one, adds the tables later versions added and runs the file
// steps left pending: all of it writes to the file, so it is done to the copy and never to the backup, which a
// restore only reads (a backup restored twice gives the same store). The copy's write-ahead log then goes into
// its main file, which alone is put in place.
HRESULT OpenCopy(const std::string& copy) {
  {
    std::shared_ptr<Store> store;
    HRESULT hr = Store::Open(copy, false, &store);
    if (FAILED(hr)) return hr;
  }
  return Settle(copy);
}

// Runs the online backup from the store into the open destination connection. It reads through a connection of
// the store's reading pool inside one read transaction: the copy is the snapshot of the commits made before it
// began, and the writing connection stays free for the commits of the store's clients meanwhile (a backup that
// held it would stop every client for as long as the copy takes).
HRESULT CopyPages(Store& store, sqlite3* destination, DataServerProgress* progress,
                  const std::function<HRESULT()>& held) {
  auto access = store.ReadLock();
  sqlite3* source = store.Db();
  // A read transaction begins with the first read; the backup's steps would otherwise each take a snapshot of
  // their own and start over whenever a commit came between them. It begins inside the commit lock, under which
  // every commit records its file steps with its rows, so that held sees the files of exactly the snapshot's
  // commits: those published, and the recorded steps of those not yet published (StreamBackup::Freeze).
  const bool snapshot = sqlite3_get_autocommit(source) != 0;
  HRESULT hr = S_OK;
  {
    auto commits = store.Lock();
    if (snapshot) {
      const int rc = sqlite3_exec(source, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        if (!sqlite3_get_autocommit(source)) sqlite3_exec(source, "ROLLBACK", nullptr, nullptr, nullptr);
        return store.SqlError(rc, "backup");
      }
    }
    if (held) hr = held();
  }
  int rc = SQLITE_OK;
  sqlite3_backup* backup = FAILED(hr) ? nullptr : sqlite3_backup_init(destination, "main", source, "main");
  if (!backup && SUCCEEDED(hr)) hr = store.SqlError(sqlite3_errcode(destination), "backup");
  while (backup && ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)) {
    if (progress) {
      progress->SetTotal(sqlite3_backup_pagecount(backup));
      hr = progress->Step(sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup));
      if (FAILED(hr)) break;
    }
  }
  if (backup) {
    // The total is known once a step ran: a backup done in its first step reports it here.
    if (progress && rc == SQLITE_DONE) {
      progress->SetTotal(sqlite3_backup_pagecount(backup));
      hr = progress->Step(sqlite3_backup_pagecount(backup));
    }
    sqlite3_backup_finish(backup);
    if (SUCCEEDED(hr) && rc != SQLITE_DONE) hr = store.SqlError(rc, "backup");
  }
  if (snapshot && !sqlite3_get_autocommit(source)) sqlite3_exec(source, "COMMIT", nullptr, nullptr, nullptr);
  return hr;
}

// The counters and the ID sequence of the store's side database, taken into the copy of its file (which goes
// without it): as read after the copy's snapshot, so never behind it.
HRESULT TakeInCounters(Store& store, sqlite3* copy) {
  const std::string side = Store::CountersPath(store.Path());
  if (!DataServerFiles::Exists(side)) return S_OK;
  sqlite3_busy_timeout(copy, static_cast<int>(StoreBusyTimeout()));
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(copy, "ATTACH DATABASE ?1 AS side", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, side.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(copy);
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) return store.SqlError(rc, "backup of the counters");
  const std::string sql = "BEGIN; INSERT OR REPLACE INTO main.counters(owner, name, value, moment) SELECT owner, "
                          "name, value, 0 FROM (" + Store::CountersSql("main", "side") + "); "
                          "UPDATE main.meta SET value=" + Store::IdSequenceSql("main", "side") + " WHERE key='idseq'; "
                          "COMMIT";
  rc = sqlite3_exec(copy, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(copy)) sqlite3_exec(copy, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_exec(copy, "DETACH DATABASE side", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? S_OK : store.SqlError(rc, "backup of the counters");
}

}  // namespace

HRESULT DataServerFiles::CopyDurably(const std::string& source, const std::string& copy) {
  const int err = CopySynced(source, copy, false);
  return err ? FileErrno(err, copy) : S_OK;
}

HRESULT DataServerFiles::Flush(const std::string& folder) {
  const int err = SyncFolder(folder, false);
  return err ? FileErrno(err, folder) : S_OK;
}

HRESULT DataServerFiles::FileFailure(const std::error_code& ec, const std::string& path, const char16_t* cannot) {
  const bool full = ec.value() == ENOSPC || ec.value() == EDQUOT;
  const std::u16string text =
      (full ? u"The disk is full: " : cannot) + Utf8ToWide(path) + u" (" + Utf8ToWide(ec.message()) + u")";
  return CvSetErrorInfo(full ? STG_E_MEDIUMFULL : KSCI_E_FILE_ERROR, kSource, text.c_str());
}

bool DataServerFiles::Exists(const std::string& database) {
  std::error_code ec;
  return fs::exists(database, ec);
}

HRESULT DataServerFiles::MakeParent(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return S_OK;
  std::error_code ec;
  fs::create_directories(parent, ec);
  return ec ? FileError(ec, parent.string()) : S_OK;
}

HRESULT DataServerFiles::Backup(Store& store, const std::string& target, DataServerProgress* progress,
                                const std::function<HRESULT()>& held) {
  HRESULT hr = MakeParent(target);
  if (FAILED(hr)) return hr;
  const std::string temporary = target + ".part";
  Remove(temporary);
  sqlite3* destination = nullptr;
  int rc = sqlite3_open_v2(temporary.c_str(), &destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  hr = rc == SQLITE_OK ? CopyPages(store, destination, progress, held) : store.SqlError(rc, "backup target");
  // The steps recorded in the copy name the live store's files, which a restore elsewhere must never touch.
  if (SUCCEEDED(hr) && held) {
    rc = sqlite3_exec(destination, "DELETE FROM publications", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) hr = store.SqlError(rc, "backup target");
  }
  if (SUCCEEDED(hr)) hr = TakeInCounters(store, destination);
  rc = sqlite3_close(destination);
  if (SUCCEEDED(hr) && rc != SQLITE_OK) hr = store.SqlError(rc, "backup target");
  // The previous backup is replaced at once by the rename: never removed first, which a crash could leave with
  // neither.
  if (SUCCEEDED(hr)) hr = RemoveCompanions(target);
  if (SUCCEEDED(hr)) hr = PutInPlace(temporary, target);
  if (FAILED(hr)) Remove(temporary);
  return hr;
}

HRESULT DataServerFiles::Install(const std::string& source, const std::string& target, DataServerProgress* progress,
                                 long before) {
  HRESULT hr = MakeParent(target);
  if (FAILED(hr)) return hr;
  const std::string temporary = target + ".part";
  // A log an earlier restore left beside its copy (it died while it opened it) would go into this copy.
  hr = RemoveCompanions(temporary);
  int err = SUCCEEDED(hr) ? CopySynced(source, temporary) : 0;
  if (err) hr = FileErrno(err, temporary);
  // The target's write-ahead log goes into its main file first: the log must neither be lost while the restore
  // may still fail (it holds commits of the old database) nor be left to be replayed over the new one. Only once
  // the target is known to be free does the copy's open run the file steps the backup left pending, which act on
  // files outside the copy; and the target stays locked until the copy is in its place, so that nobody opens the
  // old database in between.
  SettledDatabase old;
  if (SUCCEEDED(hr)) hr = Settle(target, &old);
  if (SUCCEEDED(hr)) hr = OpenCopy(temporary);
  if (SUCCEEDED(hr) && progress) hr = progress->Step(before + 1);
  if (SUCCEEDED(hr)) hr = PutInPlace(temporary, target);
  old.Release();
  if (FAILED(hr)) Remove(temporary);  // with the companions the open of the copy may have left
  return hr;
}

HRESULT DataServerFiles::PutInPlace(const std::string& temporary, const std::string& target) {
  int err = Injected(Step::Rename);
  if (!err && std::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
  if (err) return FileErrno(err, target);
  // Without it the rename may not outlast a crash, which would bring the old file back after the work was
  // reported done.
  const std::string folder = fs::path(target).parent_path().string();
  err = SyncFolder(folder.empty() ? "." : folder);
  return err ? FileErrno(err, folder) : S_OK;
}

void DataServerFiles::SetFaultForTests(int (*fault)(Step step)) { g_fault = fault; }

HRESULT DataServerFiles::Remove(const std::string& database) {
  HRESULT hr = RemoveCompanions(database);
  return SUCCEEDED(hr) ? RemoveOne(database) : hr;
}

HRESULT DataServerFiles::Move(const std::string& from, const std::string& to) {
  if (Exists(to))
    return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), kSource,
                          (u"The database '" + Utf8ToWide(to) + u"' exists already.").c_str());
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return FileError(ec, from);
  for (const std::string& suffix : kCompanions) {
    if (Exists(from + suffix)) fs::rename(from + suffix, to + suffix, ec);
    if (ec) return FileError(ec, from + suffix);
  }
  return S_OK;
}
