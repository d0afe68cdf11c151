#include "EventStore.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <EventLog/EventLogReader.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kBusyTimeoutMs = 10000;

// records.utc repeats the time as ISO text for administrators reading the file with sqlite3.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS records("
    " number INTEGER PRIMARY KEY AUTOINCREMENT, log TEXT NOT NULL, source TEXT NOT NULL,"
    " type INTEGER NOT NULL, category INTEGER NOT NULL, event_id INTEGER NOT NULL, time INTEGER NOT NULL,"
    " utc TEXT NOT NULL, computer TEXT NOT NULL, user_sid BLOB, data BLOB, text TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS records_source ON records(source COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS strings("
    " number INTEGER NOT NULL, position INTEGER NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY(number, position)) WITHOUT ROWID;";

constexpr char kInsertRecord[] =
    "INSERT INTO records(log,source,type,category,event_id,time,utc,computer,user_sid,data,text)"
    " VALUES(?1,?2,?3,?4,?5,?6,"
    " strftime('%Y-%m-%dT%H:%M:%fZ', (?6 - 116444736000000000) / 10000000.0, 'unixepoch'),"
    " ?7,?8,?9,?10)";

constexpr char kSelect[] =
    "SELECT number,log,source,type,category,event_id,time,computer,user_sid,data,text FROM records"
    " WHERE (?1 IS NULL OR source = ?1 COLLATE NOCASE) AND (?2 IS NULL OR event_id = ?2)"
    " AND (?3 IS NULL OR type = ?3) AND (?4 IS NULL OR time >= ?4) AND (?5 IS NULL OR time <= ?5)";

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
      return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CANTOPEN:
      return ERROR_OPEN_FAILED;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// A prepared statement finalized on scope exit.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { status_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int status() const { return status_; }
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_ = nullptr;
  int status_;
};

void BindText(sqlite3_stmt* s, int at, const std::u16string& text) {
  std::string utf8 = WideToUtf8(text);
  sqlite3_bind_text(s, at, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void BindBytes(sqlite3_stmt* s, int at, const std::vector<BYTE>& bytes) {
  if (bytes.empty()) {
    sqlite3_bind_null(s, at);
  } else {
    sqlite3_bind_blob(s, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
  }
}

std::u16string ColumnText(sqlite3_stmt* s, int col) {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return p ? Utf8ToWide(std::string_view(p, sqlite3_column_bytes(s, col))) : std::u16string();
}

std::vector<BYTE> ColumnBytes(sqlite3_stmt* s, int col) {
  auto* p = static_cast<const BYTE*>(sqlite3_column_blob(s, col));
  return p ? std::vector<BYTE>(p, p + sqlite3_column_bytes(s, col)) : std::vector<BYTE>();
}

CvEventRecord RecordFromRow(sqlite3_stmt* s) {
  CvEventRecord r;
  r.recordNumber = static_cast<ULONGLONG>(sqlite3_column_int64(s, 0));
  r.logName = ColumnText(s, 1);
  r.source = ColumnText(s, 2);
  r.type = static_cast<WORD>(sqlite3_column_int(s, 3));
  r.category = static_cast<WORD>(sqlite3_column_int(s, 4));
  r.eventId = static_cast<DWORD>(sqlite3_column_int64(s, 5));
  r.timeUtc = static_cast<ULONGLONG>(sqlite3_column_int64(s, 6));
  r.computer = ColumnText(s, 7);
  r.userSid = ColumnBytes(s, 8);
  r.data = ColumnBytes(s, 9);
  r.text = ColumnText(s, 10);
  return r;
}

void BindFilter(sqlite3_stmt* s, const CvEventFilter& f) {
  if (!f.source.empty()) BindText(s, 1, f.source);
  if (f.eventId) sqlite3_bind_int64(s, 2, *f.eventId);
  if (f.type) sqlite3_bind_int(s, 3, *f.type);
  if (f.fromUtc) sqlite3_bind_int64(s, 4, static_cast<sqlite3_int64>(*f.fromUtc));
  if (f.toUtc) sqlite3_bind_int64(s, 5, static_cast<sqlite3_int64>(*f.toUtc));
  sqlite3_bind_int64(s, 6, f.maxRecords ? static_cast<sqlite3_int64>(f.maxRecords) : -1);
}

}  // namespace

EventStore::~EventStore() { sqlite3_close_v2(db_); }

DWORD EventStore::Exec(const char* sql) { return Win32FromSqlite(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

DWORD EventStore::Open() {
  std::string dir;
  if (DWORD status = CvStateDir("eventlog", &dir); status != ERROR_SUCCESS) return status;
  std::string path = dir + "/eventlog.db";
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return Win32FromSqlite(rc);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Switching a new file to WAL needs a moment alone with it, which the busy handler does not wait for.
  DWORD status = ERROR_BUSY;
  for (int attempt = 0; status == ERROR_BUSY && attempt < 400; ++attempt) {
    status = Exec("PRAGMA journal_mode=WAL");
    if (status == ERROR_BUSY) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (status == ERROR_SUCCESS) status = Exec("PRAGMA synchronous=NORMAL");
  return status == ERROR_SUCCESS ? Exec(kSchema) : status;
}

DWORD EventStore::Append(const CvEventRecord& record, ULONGLONG* number) {
  DWORD status = Exec("BEGIN IMMEDIATE");
  if (status != ERROR_SUCCESS) return status;
  status = InsertRecord(record, number);
  if (status == ERROR_SUCCESS) status = InsertStrings(*number, record.strings);
  if (status == ERROR_SUCCESS) status = Exec("COMMIT");
  if (status != ERROR_SUCCESS) Exec("ROLLBACK");
  return status;
}

DWORD EventStore::InsertRecord(const CvEventRecord& r, ULONGLONG* number) {
  Statement s(db_, kInsertRecord);
  if (s.status() != SQLITE_OK) return Win32FromSqlite(s.status());
  BindText(s.get(), 1, r.logName);
  BindText(s.get(), 2, r.source);
  sqlite3_bind_int(s.get(), 3, r.type);
  sqlite3_bind_int(s.get(), 4, r.category);
  sqlite3_bind_int64(s.get(), 5, r.eventId);
  sqlite3_bind_int64(s.get(), 6, static_cast<sqlite3_int64>(r.timeUtc));
  BindText(s.get(), 7, r.computer);
  BindBytes(s.get(), 8, r.userSid);
  BindBytes(s.get(), 9, r.data);
  BindText(s.get(), 10, r.text);
  int rc = sqlite3_step(s.get());
  if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
  *number = static_cast<ULONGLONG>(sqlite3_last_insert_rowid(db_));
  return ERROR_SUCCESS;
}

DWORD EventStore::InsertStrings(ULONGLONG number, const std::vector<std::u16string>& strings) {
  Statement s(db_, "INSERT INTO strings(number,position,value) VALUES(?1,?2,?3)");
  if (s.status() != SQLITE_OK) return Win32FromSqlite(s.status());
  for (size_t i = 0; i < strings.size(); ++i) {
    sqlite3_reset(s.get());
    sqlite3_bind_int64(s.get(), 1, static_cast<sqlite3_int64>(number));
    sqlite3_bind_int64(s.get(), 2, static_cast<sqlite3_int64>(i));
    BindText(s.get(), 3, strings[i]);
    int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) return Win32FromSqlite(rc);
  }
  return ERROR_SUCCESS;
}

DWORD EventStore::Read(const CvEventFilter& filter, std::vector<CvEventRecord>* records) {
  std::string sql = std::string(kSelect) + (filter.newestFirst ? " ORDER BY number DESC" : " ORDER BY number") +
                    " LIMIT ?6";
  // One read transaction, so the strings match the records even while others append.
  DWORD status = Exec("BEGIN");
  if (status != ERROR_SUCCESS) return status;
  Statement s(db_, sql.c_str());
  int rc = s.status();
  if (rc == SQLITE_OK) {
    BindFilter(s.get(), filter);
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      records->push_back(RecordFromRow(s.get()));
      status = ReadStrings(&records->back());
      if (status != ERROR_SUCCESS) break;
    }
  }
  if (status == ERROR_SUCCESS) status = Win32FromSqlite(rc);
  Exec("COMMIT");
  return status;
}

DWORD EventStore::ReadStrings(CvEventRecord* record) {
  Statement s(db_, "SELECT value FROM strings WHERE number = ?1 ORDER BY position");
  if (s.status() != SQLITE_OK) return Win32FromSqlite(s.status());
  sqlite3_bind_int64(s.get(), 1, static_cast<sqlite3_int64>(record->recordNumber));
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) record->strings.push_back(ColumnText(s.get(), 0));
  return Win32FromSqlite(rc);
}
