#include "FtsIndexStore.h"

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <sqlite3.h>

#include <cstring>

namespace {

HRESULT FromSqlite(int rc) {
  switch (rc) {
    case SQLITE_OK: case SQLITE_DONE: case SQLITE_ROW: return S_OK;
    case SQLITE_NOMEM: return E_OUTOFMEMORY;
    case SQLITE_FULL: return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case SQLITE_BUSY: case SQLITE_LOCKED: return HRESULT_FROM_WIN32(ERROR_BUSY);
    case SQLITE_ERROR: return E_INVALIDARG;  // a match expression FTS5 refused
    default: return E_FAIL;
  }
}

// A prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return rc_ == SQLITE_OK; }
  int rc() const { return rc_; }
  sqlite3_stmt* get() const { return stmt_; }
  void Text(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Id(int index, const GUID& id) { sqlite3_bind_blob(stmt_, index, &id, sizeof id, SQLITE_TRANSIENT); }
  int Step() { return sqlite3_step(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// Ends the transaction it began: committed when Commit was called, else rolled back.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    began_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    if (began_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool began() const { return began_; }
  int Commit() {
    done_ = true;
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* db_;
  bool began_ = false;
  bool done_ = false;
};

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS objects(row INTEGER PRIMARY KEY, store TEXT NOT NULL, oid BLOB NOT NULL,"
    " UNIQUE(store, oid));"
    "CREATE VIRTUAL TABLE IF NOT EXISTS texts USING fts5(name, props, body, tokenize = 'unicode61');"
    "CREATE TABLE IF NOT EXISTS runs(store TEXT PRIMARY KEY, started REAL NOT NULL);";

}  // namespace

FtsIndexStore::~FtsIndexStore() {
  if (db_) sqlite3_close_v2(db_);
}

HRESULT FtsIndexStore::Exec(const char* sql) { return FromSqlite(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

HRESULT FtsIndexStore::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (db_) return E_UNEXPECTED;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return FromSqlite(rc);
  }
  sqlite3_busy_timeout(db_, 10000);
  // The write-ahead log keeps a committed object through a killed process; synchronous=FULL through a lost
  // machine as well.
  HRESULT hr = Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
  if (SUCCEEDED(hr)) hr = Exec(kSchema);
  if (FAILED(hr)) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  return hr;
}

HRESULT FtsIndexStore::RemoveLocked(const std::string& store, const GUID& id, bool* removed) {
  *removed = false;
  Statement find(db_, "SELECT row FROM objects WHERE store = ?1 AND oid = ?2");
  if (!find.ok()) return FromSqlite(find.rc());
  find.Text(1, store);
  find.Id(2, id);
  const int rc = find.Step();
  if (rc == SQLITE_DONE) return S_OK;
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  const sqlite3_int64 row = sqlite3_column_int64(find.get(), 0);
  for (const char* sql : {"DELETE FROM texts WHERE rowid = ?1", "DELETE FROM objects WHERE row = ?1"}) {
    Statement erase(db_, sql);
    if (!erase.ok()) return FromSqlite(erase.rc());
    sqlite3_bind_int64(erase.get(), 1, row);
    if (const int done = erase.Step(); done != SQLITE_DONE) return FromSqlite(done);
  }
  *removed = true;
  return S_OK;
}

HRESULT FtsIndexStore::Put(const std::u16string& store, const GUID& id, const FtsDocument& document) {
  std::lock_guard lock(mutex_);
  if (!db_) return E_UNEXPECTED;
  const std::string storeText = WideToUtf8(store);
  Transaction transaction(db_);
  if (!transaction.began()) return HRESULT_FROM_WIN32(ERROR_BUSY);
  bool removed = false;
  if (HRESULT hr = RemoveLocked(storeText, id, &removed); FAILED(hr)) return hr;
  Statement object(db_, "INSERT INTO objects(store, oid) VALUES (?1, ?2)");
  if (!object.ok()) return FromSqlite(object.rc());
  object.Text(1, storeText);
  object.Id(2, id);
  if (const int rc = object.Step(); rc != SQLITE_DONE) return FromSqlite(rc);
  Statement texts(db_, "INSERT INTO texts(rowid, name, props, body) VALUES (?1, ?2, ?3, ?4)");
  if (!texts.ok()) return FromSqlite(texts.rc());
  sqlite3_bind_int64(texts.get(), 1, sqlite3_last_insert_rowid(db_));
  texts.Text(2, WideToUtf8(document.fileName));
  texts.Text(3, WideToUtf8(document.properties));
  texts.Text(4, WideToUtf8(document.content));
  if (const int rc = texts.Step(); rc != SQLITE_DONE) return FromSqlite(rc);
  return FromSqlite(transaction.Commit());
}

HRESULT FtsIndexStore::Remove(const std::u16string& store, const GUID& id) {
  std::lock_guard lock(mutex_);
  if (!db_) return E_UNEXPECTED;
  Transaction transaction(db_);
  if (!transaction.began()) return HRESULT_FROM_WIN32(ERROR_BUSY);
  bool removed = false;
  if (HRESULT hr = RemoveLocked(WideToUtf8(store), id, &removed); FAILED(hr)) return hr;
  if (const int rc = transaction.Commit(); rc != SQLITE_OK) return FromSqlite(rc);
  return removed ? S_OK : S_FALSE;
}

HRESULT FtsIndexStore::Find(const std::u16string& store, const std::string& match, std::vector<GUID>* ids) {
  ids->clear();
  if (match.empty()) return S_OK;
  std::lock_guard lock(mutex_);
  if (!db_) return E_UNEXPECTED;
  Statement query(db_,
                  "SELECT objects.oid FROM texts JOIN objects ON objects.row = texts.rowid"
                  " WHERE texts MATCH ?1 AND objects.store = ?2 ORDER BY texts.rowid");
  if (!query.ok()) return FromSqlite(query.rc());
  query.Text(1, match);
  query.Text(2, WideToUtf8(store));
  int rc;
  while ((rc = query.Step()) == SQLITE_ROW) {
    GUID id{};
    if (sqlite3_column_bytes(query.get(), 0) == sizeof id) {
      std::memcpy(&id, sqlite3_column_blob(query.get(), 0), sizeof id);
      ids->push_back(id);
    }
  }
  if (rc != SQLITE_DONE) {
    ids->clear();
    return FromSqlite(rc);
  }
  return S_OK;
}

HRESULT FtsIndexStore::LastRun(const std::u16string& store, DATE* started) {
  *started = 0;
  std::lock_guard lock(mutex_);
  if (!db_) return E_UNEXPECTED;
  Statement query(db_, "SELECT started FROM runs WHERE store = ?1");
  if (!query.ok()) return FromSqlite(query.rc());
  query.Text(1, WideToUtf8(store));
  const int rc = query.Step();
  if (rc == SQLITE_ROW) *started = sqlite3_column_double(query.get(), 0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? S_OK : FromSqlite(rc);
}

HRESULT FtsIndexStore::RecordRun(const std::u16string& store, DATE started) {
  std::lock_guard lock(mutex_);
  if (!db_) return E_UNEXPECTED;
  Statement write(db_, started > 0 ? "INSERT OR REPLACE INTO runs(store, started) VALUES (?1, ?2)"
                                   : "DELETE FROM runs WHERE store = ?1");
  if (!write.ok()) return FromSqlite(write.rc());
  write.Text(1, WideToUtf8(store));
  if (started > 0) sqlite3_bind_double(write.get(), 2, started);
  return FromSqlite(write.Step());
}
