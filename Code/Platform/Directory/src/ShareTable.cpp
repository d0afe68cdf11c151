#include "ShareTable.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <sqlite3.h>

namespace cvdir {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS shares(name TEXT NOT NULL UNIQUE COLLATE NOCASE, type INTEGER NOT NULL, "
    "remark TEXT NOT NULL, permissions INTEGER NOT NULL, max_uses INTEGER NOT NULL, current_uses INTEGER NOT NULL, "
    "path TEXT NOT NULL, security BLOB)";
// Tables made before shares kept their access rights gain the column; the error of one that has it is expected.
constexpr char kAddSecurity[] = "ALTER TABLE shares ADD COLUMN security BLOB";
constexpr char kColumns[] = "SELECT name, type, remark, permissions, max_uses, current_uses, path, security FROM shares ";

DWORD Win32FromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return ERROR_SUCCESS;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_DATA;
  }
}

// The open database with its table, closed at scope end.
class Database {
 public:
  Database() {
    std::string dir;
    status_ = CvStateDir("shares", &dir);
    if (status_ != ERROR_SUCCESS) return;
    const int rc = sqlite3_open_v2((dir + "/shares.db").c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    status_ = Win32FromSqlite(rc);
    if (status_ != ERROR_SUCCESS) return;
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    status_ = Win32FromSqlite(sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr));
    if (status_ == ERROR_SUCCESS) sqlite3_exec(db_, kAddSecurity, nullptr, nullptr, nullptr);
  }
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  DWORD status() const { return status_; }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  DWORD status_ = ERROR_SUCCESS;
};

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) { rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return s_; }
  int status() const { return rc_; }
  void Bind(int index, const std::u16string& text) {
    sqlite3_bind_text16(s_, index, text.c_str(), static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
  }
  void Bind(int index, DWORD value) { sqlite3_bind_int64(s_, index, value); }
  void Bind(int index, const std::vector<BYTE>& bytes) {
    if (bytes.empty()) {
      sqlite3_bind_null(s_, index);
    } else {
      sqlite3_bind_blob(s_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_ = SQLITE_OK;
};

std::u16string TextColumn(sqlite3_stmt* s, int column) {
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(s, column));
  return text ? std::u16string(text, static_cast<size_t>(sqlite3_column_bytes16(s, column)) / sizeof(char16_t))
              : std::u16string();
}

ShareRecord RowOf(sqlite3_stmt* s) {
  ShareRecord record;
  record.name = TextColumn(s, 0);
  record.type = static_cast<DWORD>(sqlite3_column_int64(s, 1));
  record.remark = TextColumn(s, 2);
  record.permissions = static_cast<DWORD>(sqlite3_column_int64(s, 3));
  record.maxUses = static_cast<DWORD>(sqlite3_column_int64(s, 4));
  record.currentUses = static_cast<DWORD>(sqlite3_column_int64(s, 5));
  record.path = TextColumn(s, 6);
  const auto* security = static_cast<const BYTE*>(sqlite3_column_blob(s, 7));
  if (security) record.security.assign(security, security + sqlite3_column_bytes(s, 7));
  return record;
}

}  // namespace

DWORD ShareTable::List(std::vector<ShareRecord>* shares) {
  shares->clear();
  Database db;
  if (db.status() != ERROR_SUCCESS) return db.status();
  Statement s(db.get(), std::string(kColumns) + "ORDER BY rowid");
  if (s.status() != SQLITE_OK) return Win32FromSqlite(s.status());
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) shares->push_back(RowOf(s.get()));
  return Win32FromSqlite(rc);
}

DWORD ShareTable::Find(const std::u16string& name, ShareRecord* share) {
  Database db;
  if (db.status() != ERROR_SUCCESS) return db.status();
  Statement s(db.get(), std::string(kColumns) + "WHERE name = ?1");
  if (s.status() != SQLITE_OK) return Win32FromSqlite(s.status());
  s.Bind(1, name);
  const int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) return NERR_NetNameNotFound;
  if (rc != SQLITE_ROW) return Win32FromSqlite(rc);
  *share = RowOf(s.get());
  return ERROR_SUCCESS;
}

DWORD ShareTable::Add(const ShareRecord& share) {
  Database db;
  if (db.status() != ERROR_SUCCESS) return db.status();
  Statement s(db.get(),
              "INSERT INTO shares(name, type, remark, permissions, max_uses, current_uses, path, security) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (s.status() != SQLITE_OK) return Win32FromSqlite(s.status());
  s.Bind(1, share.name);
  s.Bind(2, share.type);
  s.Bind(3, share.remark);
  s.Bind(4, share.permissions);
  s.Bind(5, share.maxUses);
  s.Bind(6, share.currentUses);
  s.Bind(7, share.path);
  s.Bind(8, share.security);
  const int rc = sqlite3_step(s.get());
  if ((rc & 0xFF) == SQLITE_CONSTRAINT) return NERR_DuplicateShare;
  return Win32FromSqlite(rc);
}

DWORD ShareTable::Remove(const std::u16string& name) {
  Database db;
  if (db.status() != ERROR_SUCCESS) return db.status();
  Statement s(db.get(), "DELETE FROM shares WHERE name = ?1");
  if (s.status() != SQLITE_OK) return Win32FromSqlite(s.status());
  s.Bind(1, name);
  const int rc = sqlite3_step(s.get());
  if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
  return sqlite3_changes(db.get()) ? ERROR_SUCCESS : NERR_NetNameNotFound;
}

}  // namespace cvdir
