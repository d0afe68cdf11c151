#include "CUserStore.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Com/ErrorInfo.h>

#include <sqlite3.h>

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS users ("
    " account TEXT PRIMARY KEY NOT NULL,"
    " locked INTEGER NOT NULL DEFAULT 0,"
    " email TEXT NOT NULL DEFAULT '',"
    " recipient TEXT NOT NULL DEFAULT '',"
    " todo TEXT NOT NULL DEFAULT '',"
    " worklist TEXT NOT NULL DEFAULT '')";

// A prepared statement released on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  bool Ok() const { return rc_ == SQLITE_OK; }
  void Bind(int index, const std::u16string& text) {
    const std::string utf8 = WideToUtf8(text);
    sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  }
  void Bind(int index, int value) { sqlite3_bind_int(stmt_, index, value); }
  int Step() { return sqlite3_step(stmt_); }
  std::u16string Text(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? Utf8ToWide(std::string_view(text, sqlite3_column_bytes(stmt_, column))) : std::u16string();
  }
  int Int(int column) { return sqlite3_column_int(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

}  // namespace

CUserStore::~CUserStore() { sqlite3_close(db_); }

HRESULT CUserStore::Open(const std::string& path, std::unique_ptr<CUserStore>* store) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  std::unique_ptr<CUserStore> made(new CUserStore(db));
  if (rc != SQLITE_OK) {
    const std::u16string text = u"The user database file '" + Utf8ToWide(path) + u"' cannot be opened.";
    return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_OPEN_FAILED), u"UserDatabase", text.c_str());
  }
  sqlite3_busy_timeout(db, 5000);
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return made->Failure(u"prepared");
  *store = std::move(made);
  return S_OK;
}

HRESULT CUserStore::Read(const std::u16string& account, UserRecord* record) {
  *record = UserRecord();
  Statement select(db_, "SELECT locked, email, recipient, todo, worklist FROM users WHERE account = ?1");
  if (!select.Ok()) return Failure(u"read");
  select.Bind(1, account);
  const int rc = select.Step();
  if (rc == SQLITE_DONE) return S_OK;
  if (rc != SQLITE_ROW) return Failure(u"read");
  record->locked = select.Int(0) != 0;
  record->email = select.Text(1);
  record->recipient = select.Text(2);
  record->toDoList = select.Text(3);
  record->workListName = select.Text(4);
  return S_OK;
}

HRESULT CUserStore::Write(const std::u16string& account, const UserRecord& record) {
  Statement upsert(db_,
                   "INSERT INTO users (account, locked, email, recipient, todo, worklist) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
                   " ON CONFLICT(account) DO UPDATE SET locked = excluded.locked, email = excluded.email,"
                   " recipient = excluded.recipient, todo = excluded.todo, worklist = excluded.worklist");
  if (!upsert.Ok()) return Failure(u"written");
  upsert.Bind(1, account);
  upsert.Bind(2, record.locked ? 1 : 0);
  upsert.Bind(3, record.email);
  upsert.Bind(4, record.recipient);
  upsert.Bind(5, record.toDoList);
  upsert.Bind(6, record.workListName);
  return upsert.Step() == SQLITE_DONE ? S_OK : Failure(u"written");
}

HRESULT CUserStore::Failure(const char16_t* what) {
  const std::u16string text =
      std::u16string(u"The user database cannot be ") + what + u": " + Utf8ToWide(sqlite3_errmsg(db_));
  return CvSetErrorInfo(E_FAIL, u"UserDatabase", text.c_str());
}
