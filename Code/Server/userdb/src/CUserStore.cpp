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
    " worklist TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS user_details ("
    " account TEXT PRIMARY KEY NOT NULL,"
    " fullname TEXT,"
    " initials TEXT NOT NULL DEFAULT '',"
    " title TEXT NOT NULL DEFAULT '',"
    " unit TEXT NOT NULL DEFAULT '',"
    " description TEXT NOT NULL DEFAULT '',"
    " manager INTEGER,"
    " active INTEGER NOT NULL DEFAULT 1,"
    " external INTEGER NOT NULL DEFAULT 0,"
    " externalkey TEXT NOT NULL DEFAULT '',"
    " address TEXT NOT NULL DEFAULT '',"
    " added REAL NOT NULL DEFAULT 0,"
    " modified REAL NOT NULL DEFAULT 0,"
    " addedby INTEGER,"
    " modifiedby INTEGER);"
    // One account belongs to one user at most: the unique name (case ignored) keeps it so.
    "CREATE TABLE IF NOT EXISTS user_accounts ("
    " account TEXT NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE UNIQUE,"
    " PRIMARY KEY (account, position));"
    "CREATE TABLE IF NOT EXISTS user_emails ("
    " account TEXT NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL,"
    " PRIMARY KEY (account, position));"
    "CREATE TABLE IF NOT EXISTS own_groups ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE UNIQUE,"
    " display TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS own_users ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE UNIQUE);"
    "CREATE TABLE IF NOT EXISTS own_group_members ("
    " grp INTEGER NOT NULL, account TEXT NOT NULL, PRIMARY KEY (grp, account))";

constexpr const char* kAccountsTable = "user_accounts";
constexpr const char* kEmailsTable = "user_emails";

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
  void Bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }
  void Bind(int index, const std::optional<LONG>& value) {
    value ? sqlite3_bind_int(stmt_, index, *value) : sqlite3_bind_null(stmt_, index);
  }
  void Bind(int index, const std::optional<std::u16string>& text) {
    text ? Bind(index, *text) : static_cast<void>(sqlite3_bind_null(stmt_, index));
  }
  int Step() { return sqlite3_step(stmt_); }
  std::u16string Text(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? Utf8ToWide(std::string_view(text, sqlite3_column_bytes(stmt_, column))) : std::u16string();
  }
  int Int(int column) { return sqlite3_column_int(stmt_, column); }
  double Real(int column) { return sqlite3_column_double(stmt_, column); }
  bool Null(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::optional<LONG> OptionalInt(int column) {
    return Null(column) ? std::nullopt : std::optional<LONG>(Int(column));
  }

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
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return Failure(u"read");
  HRESULT hr = ReadDetails(account, record);
  if (SUCCEEDED(hr)) hr = ReadList(kAccountsTable, account, &record->accounts);
  if (SUCCEEDED(hr)) hr = ReadList(kEmailsTable, account, &record->emailAddresses);
  if (FAILED(hr) || rc == SQLITE_DONE) return hr;
  record->locked = select.Int(0) != 0;
  record->email = select.Text(1);
  record->recipient = select.Text(2);
  record->toDoList = select.Text(3);
  record->workListName = select.Text(4);
  return S_OK;
}

HRESULT CUserStore::ReadDetails(const std::u16string& account, UserRecord* record) {
  Statement select(db_,
                   "SELECT fullname, initials, title, unit, description, manager, active, external, externalkey,"
                   " address, added, modified, addedby, modifiedby FROM user_details WHERE account = ?1");
  if (!select.Ok()) return Failure(u"read");
  select.Bind(1, account);
  const int rc = select.Step();
  if (rc == SQLITE_DONE) return S_OK;
  if (rc != SQLITE_ROW) return Failure(u"read");
  if (!select.Null(0)) record->fullName = select.Text(0);
  record->initials = select.Text(1);
  record->title = select.Text(2);
  record->organizationalUnit = select.Text(3);
  record->description = select.Text(4);
  record->manager = select.OptionalInt(5);
  record->active = select.Int(6) != 0;
  record->external = select.Int(7) != 0;
  record->externalKey = select.Text(8);
  record->address = select.Text(9);
  record->dateAdded = select.Real(10);
  record->dateModified = select.Real(11);
  record->addedBy = select.OptionalInt(12);
  record->modifiedBy = select.OptionalInt(13);
  return S_OK;
}

HRESULT CUserStore::ReadList(const char* table, const std::u16string& account, std::vector<std::u16string>* items) {
  items->clear();
  const std::string sql = std::string("SELECT name FROM ") + table + " WHERE account = ?1 ORDER BY position";
  Statement select(db_, sql.c_str());
  if (!select.Ok()) return Failure(u"read");
  select.Bind(1, account);
  int rc = SQLITE_ROW;
  while ((rc = select.Step()) == SQLITE_ROW) items->push_back(select.Text(0));
  return rc == SQLITE_DONE ? S_OK : Failure(u"read");
}

template <class Steps>
HRESULT CUserStore::InTransaction(Steps steps) {
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Failure(u"written");
  const HRESULT hr = steps();
  if (SUCCEEDED(hr) && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return S_OK;
  const HRESULT failed = FAILED(hr) ? hr : Failure(u"written");
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return failed;
}

HRESULT CUserStore::Write(const std::u16string& account, const UserRecord& record) {
  return InTransaction([&] { return WriteRows(account, record); });
}

HRESULT CUserStore::WriteRows(const std::u16string& account, const UserRecord& record) {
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
  if (upsert.Step() != SQLITE_DONE) return Failure(u"written");
  Statement details(db_,
                    "INSERT OR REPLACE INTO user_details (account, fullname, initials, title, unit, description,"
                    " manager, active, external, externalkey, address, added, modified, addedby, modifiedby)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
  if (!details.Ok()) return Failure(u"written");
  details.Bind(1, account);
  details.Bind(2, record.fullName);
  details.Bind(3, record.initials);
  details.Bind(4, record.title);
  details.Bind(5, record.organizationalUnit);
  details.Bind(6, record.description);
  details.Bind(7, record.manager);
  details.Bind(8, record.active ? 1 : 0);
  details.Bind(9, record.external ? 1 : 0);
  details.Bind(10, record.externalKey);
  details.Bind(11, record.address);
  details.Bind(12, record.dateAdded);
  details.Bind(13, record.dateModified);
  details.Bind(14, record.addedBy);
  details.Bind(15, record.modifiedBy);
  if (details.Step() != SQLITE_DONE) return Failure(u"written");
  const HRESULT hr = WriteList(kAccountsTable, account, record.accounts);
  return FAILED(hr) ? hr : WriteList(kEmailsTable, account, record.emailAddresses);
}

HRESULT CUserStore::WriteList(const char* table, const std::u16string& account,
                              const std::vector<std::u16string>& items) {
  const std::string erase = std::string("DELETE FROM ") + table + " WHERE account = ?1";
  Statement clear(db_, erase.c_str());
  if (!clear.Ok()) return Failure(u"written");
  clear.Bind(1, account);
  if (clear.Step() != SQLITE_DONE) return Failure(u"written");
  const std::string add = std::string("INSERT INTO ") + table + " (account, position, name) VALUES (?1, ?2, ?3)";
  for (size_t i = 0; i < items.size(); ++i) {
    Statement insert(db_, add.c_str());
    if (!insert.Ok()) return Failure(u"written");
    insert.Bind(1, account);
    insert.Bind(2, static_cast<int>(i));
    insert.Bind(3, items[i]);
    if (insert.Step() != SQLITE_DONE) return Failure(u"written");
  }
  return S_OK;
}

HRESULT CUserStore::AccountOwner(const std::u16string& name, std::u16string* owner) {
  owner->clear();
  Statement select(db_, "SELECT account FROM user_accounts WHERE name = ?1");
  if (!select.Ok()) return Failure(u"read");
  select.Bind(1, name);
  const int rc = select.Step();
  if (rc == SQLITE_ROW) *owner = select.Text(0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? S_OK : Failure(u"read");
}

HRESULT CUserStore::Subordinates(LONG manager, std::vector<std::u16string>* users) {
  users->clear();
  Statement select(db_, "SELECT account FROM user_details WHERE manager = ?1 ORDER BY account");
  if (!select.Ok()) return Failure(u"read");
  select.Bind(1, std::optional<LONG>(manager));
  int rc = SQLITE_ROW;
  while ((rc = select.Step()) == SQLITE_ROW) users->push_back(select.Text(0));
  return rc == SQLITE_DONE ? S_OK : Failure(u"read");
}

HRESULT CUserStore::OwnUsers(std::vector<std::pair<LONG, std::u16string>>* users) {
  users->clear();
  Statement select(db_, "SELECT id, name FROM own_users ORDER BY name");
  if (!select.Ok()) return Failure(u"read");
  int rc = SQLITE_ROW;
  while ((rc = select.Step()) == SQLITE_ROW) users->emplace_back(select.Int(0), select.Text(1));
  return rc == SQLITE_DONE ? S_OK : Failure(u"read");
}

HRESULT CUserStore::AddUser(const std::u16string& name, LONG* id) {
  Statement insert(db_, "INSERT INTO own_users (name) VALUES (?1)");
  if (!insert.Ok()) return Failure(u"written");
  insert.Bind(1, name);
  const int rc = insert.Step();
  if (rc == SQLITE_CONSTRAINT) {
    const std::u16string text = u"A user named '" + name + u"' exists already.";
    return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), u"UserDatabase", text.c_str());
  }
  if (rc != SQLITE_DONE) return Failure(u"written");
  *id = static_cast<LONG>(sqlite3_last_insert_rowid(db_));
  return S_OK;
}

HRESULT CUserStore::RemoveUser(LONG id, const std::u16string& name, LONG userId) {
  return InTransaction([&]() -> HRESULT {
    for (const char* sql : {"DELETE FROM users WHERE account = ?2", "DELETE FROM user_details WHERE account = ?2",
                            "DELETE FROM user_accounts WHERE account = ?2", "DELETE FROM user_emails WHERE account = ?2",
                            "DELETE FROM own_group_members WHERE account = ?2",
                            "UPDATE user_details SET manager = NULL WHERE manager = ?3",
                            "DELETE FROM own_users WHERE id = ?1"}) {
      Statement remove(db_, sql);
      if (!remove.Ok()) return Failure(u"written");
      remove.Bind(1, static_cast<int>(id));
      remove.Bind(2, name);
      remove.Bind(3, static_cast<int>(userId));
      if (remove.Step() != SQLITE_DONE) return Failure(u"written");
    }
    return S_OK;
  });
}

HRESULT CUserStore::Groups(std::vector<GroupRecord>* groups) {
  groups->clear();
  Statement select(db_, "SELECT id, name, display, description FROM own_groups ORDER BY name");
  if (!select.Ok()) return Failure(u"read");
  int rc = SQLITE_ROW;
  while ((rc = select.Step()) == SQLITE_ROW)
    groups->push_back(GroupRecord{select.Int(0), select.Text(1), select.Text(2), select.Text(3)});
  return rc == SQLITE_DONE ? S_OK : Failure(u"read");
}

HRESULT CUserStore::NameTaken(const std::u16string& name) {
  const std::u16string text = u"A group named '" + name + u"' exists already.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), u"UserDatabase", text.c_str());
}

HRESULT CUserStore::AddGroup(const std::u16string& name, LONG* id) {
  Statement insert(db_, "INSERT INTO own_groups (name) VALUES (?1)");
  if (!insert.Ok()) return Failure(u"written");
  insert.Bind(1, name);
  const int rc = insert.Step();
  if (rc == SQLITE_CONSTRAINT) return NameTaken(name);
  if (rc != SQLITE_DONE) return Failure(u"written");
  *id = static_cast<LONG>(sqlite3_last_insert_rowid(db_));
  return S_OK;
}

HRESULT CUserStore::WriteGroup(const GroupRecord& group) {
  Statement update(db_, "UPDATE own_groups SET name = ?2, display = ?3, description = ?4 WHERE id = ?1");
  if (!update.Ok()) return Failure(u"written");
  update.Bind(1, static_cast<int>(group.id));
  update.Bind(2, group.name);
  update.Bind(3, group.displayName);
  update.Bind(4, group.description);
  const int rc = update.Step();
  if (rc == SQLITE_CONSTRAINT) return NameTaken(group.name);
  return rc == SQLITE_DONE ? S_OK : Failure(u"written");
}

HRESULT CUserStore::RemoveGroup(LONG id) {
  return InTransaction([&]() -> HRESULT {
    for (const char* sql : {"DELETE FROM own_group_members WHERE grp = ?1", "DELETE FROM own_groups WHERE id = ?1"}) {
      Statement remove(db_, sql);
      if (!remove.Ok()) return Failure(u"written");
      remove.Bind(1, static_cast<int>(id));
      if (remove.Step() != SQLITE_DONE) return Failure(u"written");
    }
    return S_OK;
  });
}

HRESULT CUserStore::GroupMembers(LONG id, std::vector<std::u16string>* users) {
  users->clear();
  Statement select(db_, "SELECT account FROM own_group_members WHERE grp = ?1 ORDER BY account");
  if (!select.Ok()) return Failure(u"read");
  select.Bind(1, static_cast<int>(id));
  int rc = SQLITE_ROW;
  while ((rc = select.Step()) == SQLITE_ROW) users->push_back(select.Text(0));
  return rc == SQLITE_DONE ? S_OK : Failure(u"read");
}

HRESULT CUserStore::SetMember(LONG id, const std::u16string& user, bool member) {
  Statement change(db_, member ? "INSERT OR IGNORE INTO own_group_members (grp, account) VALUES (?1, ?2)"
                               : "DELETE FROM own_group_members WHERE grp = ?1 AND account = ?2");
  if (!change.Ok()) return Failure(u"written");
  change.Bind(1, static_cast<int>(id));
  change.Bind(2, user);
  return change.Step() == SQLITE_DONE ? S_OK : Failure(u"written");
}

HRESULT CUserStore::Failure(const char16_t* what) {
  const std::u16string text =
      std::u16string(u"The user database cannot be ") + what + u": " + Utf8ToWide(sqlite3_errmsg(db_));
  return CvSetErrorInfo(E_FAIL, u"UserDatabase", text.c_str());
}
