#include "DataServerFiles.h"

#include "DataServerProgress.h"
#include "Store.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char16_t kSource[] = u"Engine data server";
const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

HRESULT FileError(const std::error_code& ec, const std::string& path) {
  const bool full = ec.value() == ENOSPC || ec.value() == EDQUOT;
  const std::u16string text = (full ? u"The disk is full: " : u"The database file cannot be used: ") +
                              Utf8ToWide(path) + u" (" + Utf8ToWide(ec.message()) + u")";
  return CvSetErrorInfo(full ? STG_E_MEDIUMFULL : KSCI_E_FILE_ERROR, kSource, text.c_str());
}

HRESULT RemoveOne(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  return ec ? FileError(ec, path) : S_OK;
}

HRESULT RemoveCompanions(const std::string& database) {
  for (const char* suffix : kCompanions) {
    HRESULT hr = RemoveOne(database + suffix);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Runs the online backup from the store into the open destination connection. It reads through a connection of
// the store's reading pool inside one read transaction: the copy is the snapshot of the commits made before it
// began, and the writing connection stays free for the commits of the store's clients meanwhile (a backup that
// held it would stop every client for as long as the copy takes).
HRESULT CopyPages(Store& store, sqlite3* destination, DataServerProgress* progress) {
  auto access = store.ReadLock();
  sqlite3* source = store.Db();
  // A read transaction begins with the first read; the backup's steps would otherwise each take a snapshot of
  // their own and start over whenever a commit came between them.
  const bool snapshot = sqlite3_get_autocommit(source) != 0;
  if (snapshot) {
    const int rc = sqlite3_exec(source, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      if (!sqlite3_get_autocommit(source)) sqlite3_exec(source, "ROLLBACK", nullptr, nullptr, nullptr);
      return store.SqlError(rc, "backup");
    }
  }
  HRESULT hr = S_OK;
  int rc = SQLITE_OK;
  sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
  if (!backup) hr = store.SqlError(sqlite3_errcode(destination), "backup");
  while (backup && ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)) {
    if (progress) {
      progress->SetTotal(sqlite3_backup_pagecount(backup));
      hr = progress->Step(sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup));
      if (FAILED(hr)) break;
    }
  }
  if (backup) {
    if (progress && rc == SQLITE_DONE) hr = progress->Step(sqlite3_backup_pagecount(backup));
    sqlite3_backup_finish(backup);
    if (SUCCEEDED(hr) && rc != SQLITE_DONE) hr = store.SqlError(rc, "backup");
  }
  if (snapshot && !sqlite3_get_autocommit(source)) sqlite3_exec(source, "COMMIT", nullptr, nullptr, nullptr);
  return hr;
}

}  // namespace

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

HRESULT DataServerFiles::Backup(Store& store, const std::string& target, DataServerProgress* progress) {
  HRESULT hr = MakeParent(target);
  if (FAILED(hr)) return hr;
  const std::string temporary = target + ".part";
  Remove(temporary);
  sqlite3* destination = nullptr;
  int rc = sqlite3_open_v2(temporary.c_str(), &destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  hr = rc == SQLITE_OK ? CopyPages(store, destination, progress) : store.SqlError(rc, "backup target");
  rc = sqlite3_close(destination);
  if (SUCCEEDED(hr) && rc != SQLITE_OK) hr = store.SqlError(rc, "backup target");
  if (SUCCEEDED(hr)) hr = Remove(target);
  if (SUCCEEDED(hr)) hr = Move(temporary, target);
  if (FAILED(hr)) Remove(temporary);
  return hr;
}

HRESULT DataServerFiles::Install(const std::string& source, const std::string& target) {
  HRESULT hr = MakeParent(target);
  if (FAILED(hr)) return hr;
  const std::string temporary = target + ".part";
  std::error_code ec;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    hr = FileError(ec, temporary);
    RemoveOne(temporary);
    return hr;
  }
  hr = RemoveCompanions(target);
  if (SUCCEEDED(hr)) {
    fs::rename(temporary, target, ec);
    if (ec) hr = FileError(ec, target);
  }
  if (FAILED(hr)) RemoveOne(temporary);
  return hr;
}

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
  for (const char* suffix : kCompanions) {
    if (Exists(from + suffix)) fs::rename(from + suffix, to + suffix, ec);
    if (ec) return FileError(ec, from + suffix);
  }
  return S_OK;
}
