#include "Hive.h"

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <sqlite3.h>
#include <unicode/uchar.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kBusyTimeoutMs = 30000;

const char* const kStatements[] = {
    /* kKeyExists */ "SELECT 1 FROM keys WHERE id=?1",
    /* kFindChild */ "SELECT id FROM keys WHERE parent=?1 AND uname=?2",
    /* kInsertKey */ "INSERT INTO keys(parent,name,uname,mtime) VALUES(?1,?2,?3,?4)",
    /* kTouchKey */ "UPDATE keys SET mtime=?2 WHERE id=?1",
    /* kChildren */ "SELECT name,mtime FROM keys WHERE parent=?1 ORDER BY uname",
    /* kChildStats */ "SELECT count(*),coalesce(max(length(name)),0) FROM keys WHERE parent=?1",
    /* kKeyTime */ "SELECT mtime FROM keys WHERE id=?1",
    /* kKeyParent */ "SELECT parent FROM keys WHERE id=?1",
    /* kDeleteKeyRow */ "DELETE FROM keys WHERE id=?1",
    /* kDeleteKeyValues */ "DELETE FROM vals WHERE key=?1",
    /* kReadValue */ "SELECT type,data FROM vals WHERE key=?1 AND uname=?2",
    /* kUpsertValue */
    "INSERT INTO vals(key,name,uname,seq,type,data) VALUES(?1,?2,?3,"
    "(SELECT coalesce(max(seq),0)+1 FROM vals WHERE key=?1),?4,?5) "
    "ON CONFLICT(key,uname) DO UPDATE SET type=excluded.type,data=excluded.data",
    /* kDeleteValue */ "DELETE FROM vals WHERE key=?1 AND uname=?2",
    /* kValues */ "SELECT name,type,data FROM vals WHERE key=?1 ORDER BY seq",
    /* kValueStats */
    "SELECT count(*),coalesce(max(length(name)),0),coalesce(max(length(data)),0) FROM vals WHERE key=?1",
    /* kChildFrom */
    "SELECT name,mtime,uname FROM keys WHERE parent=?1 AND uname>=?2 ORDER BY uname LIMIT 1 OFFSET ?3",
    /* kChildAfter */
    "SELECT name,mtime,uname FROM keys WHERE parent=?1 AND uname>?2 ORDER BY uname LIMIT 1 OFFSET ?3",
    /* kValueFrom */
    "SELECT name,type,data,seq,uname FROM vals WHERE key=?1 AND seq>=?2 ORDER BY seq LIMIT 1 OFFSET ?3",
    /* kValueAfter */
    "SELECT name,type,data,seq,uname FROM vals WHERE key=?1 AND seq>?2 ORDER BY seq LIMIT 1 OFFSET ?3",
    /* kValueExists */ "SELECT 1 FROM vals WHERE key=?1 AND uname=?2",
    /* kDataVersion */ "PRAGMA data_version",
    /* kReadClass */ "SELECT class FROM kclass WHERE key=?1",
    /* kWriteClass */ "INSERT OR REPLACE INTO kclass(key,class) VALUES(?1,?2)",
    /* kChildClassStats */
    "SELECT coalesce(max(length(c.class)),0) FROM keys k JOIN kclass c ON c.key=k.id WHERE k.parent=?1",
    /* kDeleteClass */ "DELETE FROM kclass WHERE key=?1",
    /* kBegin */ "BEGIN",
    /* kBeginImmediate */ "BEGIN IMMEDIATE",
    /* kCommit */ "COMMIT",
    /* kRollback */ "ROLLBACK",
};

// length(name) on a UTF-16 text counts characters; surrogate pairs count once there, twice on the platform.
// Names outside the BMP are rare enough in keys that the difference is accepted.

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, uname BLOB NOT NULL, mtime INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_child ON keys(parent, uname);"
    "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL, uname BLOB NOT NULL,"
    " seq INTEGER NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, uname)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS vals_seq ON vals(key, seq);"
    "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS kclass(key INTEGER PRIMARY KEY, class TEXT NOT NULL);";

LONG FromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_REGISTRY_CORRUPT;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

// An empty view may carry a null pointer (a null name from the caller), which SQLite would bind as NULL and the
// NOT NULL name columns would reject: an empty name is bound as empty text.
void BindName(sqlite3_stmt* s, int at, std::u16string_view name) {
  const char16_t* text = name.empty() ? u"" : name.data();
  sqlite3_bind_text16(s, at, text, static_cast<int>(name.size() * 2), SQLITE_STATIC);
}

void BindBlob(sqlite3_stmt* s, int at, const std::string& bytes) {
  sqlite3_bind_blob(s, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

std::u16string ColumnName(sqlite3_stmt* s, int col) {
  auto* p = static_cast<const char16_t*>(sqlite3_column_text16(s, col));
  int bytes = sqlite3_column_bytes16(s, col);
  return p ? std::u16string(p, bytes / 2) : std::u16string();
}

std::string ColumnBytes(sqlite3_stmt* s, int col) {
  auto* p = static_cast<const char*>(sqlite3_column_blob(s, col));
  int bytes = sqlite3_column_bytes(s, col);
  return p ? std::string(p, bytes) : std::string();
}

// Resets the statement (and drops its bindings) when the scope ends.
struct StmtScope {
  sqlite3_stmt* s;
  ~StmtScope() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// path with the characters a URI gives a meaning to escaped.
std::string UriPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Host name facts for a new machine hive.
struct HostNames {
  std::u16string netbios, host, domain;
};

HostNames ReadHostNames() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || !*buf) std::strcpy(buf, "localhost");
  std::string full = buf;
  size_t dot = full.find('.');
  std::string host = full.substr(0, dot);
  HostNames names;
  names.host = Utf8ToWide(host);
  names.domain = dot == std::string::npos ? std::u16string() : Utf8ToWide(full.substr(dot + 1));
  std::string upper = host.substr(0, 15);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  names.netbios = Utf8ToWide(upper);
  return names;
}

}  // namespace

int64_t RegistryNow() {
  constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch()).count();
  return kUnixEpochAsFileTime + ns / 100;
}

std::string RegistryUpperKey(std::u16string_view name) {
  std::string key(name.size() * 2, '\0');
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - 32);
    } else if (c >= 0x80 && (c < 0xD800 || c > 0xDFFF)) {
      UChar32 up = u_toupper(c);
      if (up <= 0xFFFF) c = static_cast<char16_t>(up);
    }
    key[2 * i] = static_cast<char>(c >> 8);
    key[2 * i + 1] = static_cast<char>(c & 0xFF);
  }
  return key;
}

Hive::Hive(std::string path, sqlite3* db, bool readOnly) : path_(std::move(path)), db_(db), readOnly_(readOnly) {
  static std::atomic<uint64_t> serials{0};
  serial_ = ++serials;
}

Hive::~Hive() {
  for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
  sqlite3_close_v2(db_);
}

// A hive file that exists is complete: new hives are made whole under a temporary name and linked into place, so
// an empty file at the hive's path is damage (never a hive being made) and is refused rather than replaced.
std::shared_ptr<Hive> Hive::Open(const std::string& path, bool machine, LONG* status) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // A folder the caller may not search (another account's users' folder) is a refusal, not a broken hive.
    *status = errno == ENOENT ? CreateFile(path, machine)
              : errno == EACCES ? ERROR_ACCESS_DENIED
                                : ERROR_REGISTRY_IO_FAILED;
    if (*status != ERROR_SUCCESS) return nullptr;
    if (stat(path.c_str(), &st) != 0) return *status = ERROR_REGISTRY_IO_FAILED, nullptr;
  }
  if (st.st_size == 0) {
    syslog(LOG_ERR, "registry hive %s is empty (0 bytes): refused; restore it from a backup or remove it",
           path.c_str());
    *status = ERROR_REGISTRY_CORRUPT;
    return nullptr;
  }
  bool readOnly = access(path.c_str(), W_OK) != 0;
  sqlite3* db = OpenConnection(path, readOnly, status);
  if (!db) return nullptr;
  std::shared_ptr<Hive> hive(new Hive(path, db, readOnly));
  *status = readOnly ? ERROR_SUCCESS : hive->CreateSchema(machine);
  if (*status == ERROR_SUCCESS) *status = hive->Prepare();
  if (*status != ERROR_SUCCESS) return nullptr;
  return hive;
}

// Writers keep the WAL side files when they close, so that a process that may not create them (another user
// reading root's hive, a read-only root) can still open the hive in WAL mode with nobody else there. When they are
// missing all the same and cannot be made (a root written before they were kept, read-only media), the hive is
// read as an immutable file: no writer has it open then, since any writer makes the side files.
sqlite3* Hive::OpenConnection(const std::string& path, bool readOnly, LONG* status) {
  bool immutable = readOnly && access((path + "-shm").c_str(), F_OK) != 0 &&
                   access(std::filesystem::path(path).parent_path().c_str(), W_OK) != 0;
  std::string uri = "file:" + UriPath(path) + (immutable ? "?immutable=1" : "");
  int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    *status = FromSqlite(rc);
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  int keep = 1;
  if (!readOnly) sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
  *status = ERROR_SUCCESS;
  return db;
}

// Builds a new hive (schema and, for the machine, seed) in a private file with the hive's mode, then links it
// to path. When another process linked its own first, that one is kept.
LONG Hive::CreateFile(const std::string& path, bool machine) {
  static std::atomic<unsigned> counter{0};
  std::string temp = path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  mode_t mode = machine ? 0644 : 0600;
  int fd = open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return errno == EACCES || errno == EROFS || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
  LONG status = fchmod(fd, mode) == 0 ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
  close(fd);
  sqlite3* db = nullptr;
  if (status == ERROR_SUCCESS) {
    int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    status = FromSqlite(rc);
  }
  if (status == ERROR_SUCCESS) {
    Hive building(temp, db, false);  // closes the file, and removes its side files, when it goes
    status = building.CreateSchema(machine);
  } else {
    sqlite3_close_v2(db);
  }
  if (status == ERROR_SUCCESS && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    status = ERROR_REGISTRY_IO_FAILED;
  }
  unlink(temp.c_str());
  return status;
}

LONG Hive::Exec(const char* sql) {
  return Fail(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

LONG Hive::Fail(int rc) { return FromSqlite(rc); }

LONG Hive::Run(Stmt which) {
  sqlite3_stmt* s = stmts_[which];
  if (!s) return Exec(kStatements[which]);
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return Fail(rc);
}

// Switching to WAL needs a moment alone with the file; a second process creating the same root at the same time
// may hold it, which the busy handler does not cover, hence the retries.
LONG Hive::CreateSchema(bool machine) {
  LONG status = Exec("PRAGMA encoding='UTF-16le'");
  for (int attempt = 0; status == ERROR_SUCCESS && attempt < 200; ++attempt) {
    status = Exec("PRAGMA journal_mode=WAL");
    if (status != ERROR_BUSY) break;
    status = ERROR_SUCCESS;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (status == ERROR_SUCCESS) status = Exec("PRAGMA synchronous=NORMAL");
  if (status != ERROR_SUCCESS) return status;
  Transaction txn(*this, true);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  status = Exec(kSchema);
  if (status == ERROR_SUCCESS) status = Prepare();
  if (status != ERROR_SUCCESS) return status;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db_, "SELECT v FROM meta WHERE k='seeded'", -1, &s, nullptr);
  bool seeded = s && sqlite3_step(s) == SQLITE_ROW;
  sqlite3_finalize(s);
  if (!seeded) {
    status = Exec("INSERT OR IGNORE INTO keys(id,parent,name,uname,mtime) VALUES(1,0,'',x'',0);"
                  "INSERT INTO meta(k,v) VALUES('seeded',1)");
    if (status == ERROR_SUCCESS) status = Touch(kRootId);
    if (status == ERROR_SUCCESS && machine) status = Seed();
  }
  return status == ERROR_SUCCESS ? txn.Commit() : status;
}

LONG Hive::Prepare() {
  static_assert(std::size(kStatements) == kStmtCount, "one text per statement");
  for (int i = 0; i < kStmtCount; ++i) {
    if (stmts_[i]) continue;
    int rc = sqlite3_prepare_v3(db_, kStatements[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts_[i], nullptr);
    // A read-only hive written before key classes were kept has no class table: its keys have no class.
    bool classes = i == kReadClass || i == kWriteClass || i == kChildClassStats || i == kDeleteClass;
    if (rc != SQLITE_OK && !(classes && readOnly_)) return Fail(rc);
  }
  return ERROR_SUCCESS;
}

LONG Hive::Seed() {
  struct Text {
    const char16_t* path;
    const char16_t* name;
    std::u16string value;
  };
  HostNames host = ReadHostNames();
  const char16_t* const kKeys[] = {
      u"SOFTWARE\\Classes\\CLSID",
      u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application",
  };
  const Text kTexts[] = {
      {u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName", host.netbios},
      {u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"Workgroup", u"WORKGROUP"},
      {u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", u"Hostname", host.host},
      {u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", u"Domain", host.domain},
  };
  auto createPath = [this](std::u16string_view path, int64_t* id) {
    *id = kRootId;
    while (!path.empty()) {
      size_t cut = path.find(u'\\');
      std::u16string_view part = path.substr(0, cut);
      path = cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut + 1);
      LONG status = FindChild(*id, part, id);
      if (status == ERROR_FILE_NOT_FOUND) status = CreateChild(*id, part, id);
      if (status != ERROR_SUCCESS) return status;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
  };
  int64_t id = 0;
  for (const char16_t* path : kKeys) {
    if (LONG status = createPath(path, &id); status != ERROR_SUCCESS) return status;
  }
  for (const Text& t : kTexts) {
    LONG status = createPath(t.path, &id);
    std::u16string data = t.value + u'\0';
    if (status == ERROR_SUCCESS) {
      status = SetValue(id, t.name, 1 /* REG_SZ */, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size() * 2));
    }
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

sqlite3_stmt* Hive::Use(Stmt which) { return stmts_[which]; }

Hive::Transaction::Transaction(Hive& hive, bool write) : hive_(hive) {
  nested_ = hive_.heldOpen_;
  if (nested_ && sqlite3_get_autocommit(hive_.db_)) {
    status_ = ERROR_REGISTRY_IO_FAILED;  // the enclosing transaction is gone: its earlier writes are lost
    return;
  }
  status_ = nested_ ? hive_.Exec("SAVEPOINT call") : hive_.Run(write ? kBeginImmediate : kBegin);
  open_ = status_ == ERROR_SUCCESS;
}

Hive::Transaction::~Transaction() {
  if (!open_) return;
  if (nested_) hive_.Exec("ROLLBACK TO call; RELEASE call");
  else hive_.Run(kRollback);
}

LONG Hive::Transaction::Commit() {
  if (!open_) return status_;
  open_ = false;
  if (nested_) return status_ = hive_.Exec("RELEASE call");
  status_ = hive_.Run(kCommit);
  if (status_ != ERROR_SUCCESS) hive_.Run(kRollback);
  return status_;
}

LONG Hive::KeyExists(int64_t id, bool* exists) {
  sqlite3_stmt* s = Use(kKeyExists);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, id);
  int rc = sqlite3_step(s);
  *exists = rc == SQLITE_ROW;
  return Fail(rc);
}

LONG Hive::FindChild(int64_t parent, std::u16string_view name, int64_t* child) {
  sqlite3_stmt* s = Use(kFindChild);
  StmtScope scope{s};
  std::string upper = RegistryUpperKey(name);
  sqlite3_bind_int64(s, 1, parent);
  BindBlob(s, 2, upper);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    *child = sqlite3_column_int64(s, 0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fail(rc);
}

LONG Hive::CreateChild(int64_t parent, std::u16string_view name, int64_t* child) {
  if (readOnly_) return ERROR_ACCESS_DENIED;
  sqlite3_stmt* s = Use(kInsertKey);
  std::string upper = RegistryUpperKey(name);
  {
    StmtScope scope{s};
    sqlite3_bind_int64(s, 1, parent);
    BindName(s, 2, name);
    BindBlob(s, 3, upper);
    sqlite3_bind_int64(s, 4, RegistryNow());
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) return Fail(rc);
  }
  *child = sqlite3_last_insert_rowid(db_);
  return Touch(parent);
}

LONG Hive::Touch(int64_t id) {
  sqlite3_stmt* s = Use(kTouchKey);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, id);
  sqlite3_bind_int64(s, 2, RegistryNow());
  return Fail(sqlite3_step(s));
}

LONG Hive::Children(int64_t parent, std::vector<HiveKeyEntry>* out) {
  sqlite3_stmt* s = Use(kChildren);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, parent);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) out->push_back({ColumnName(s, 0), sqlite3_column_int64(s, 1), {}});
  return Fail(rc);
}

LONG Hive::ChildStats(int64_t parent, DWORD* count, DWORD* maxNameLength) {
  sqlite3_stmt* s = Use(kChildStats);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, parent);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) return Fail(rc);
  *count = static_cast<DWORD>(sqlite3_column_int64(s, 0));
  *maxNameLength = static_cast<DWORD>(sqlite3_column_int64(s, 1));
  return ERROR_SUCCESS;
}

LONG Hive::KeyTime(int64_t id, int64_t* mtime) {
  sqlite3_stmt* s = Use(kKeyTime);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, id);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return Fail(rc);
  *mtime = sqlite3_column_int64(s, 0);
  return ERROR_SUCCESS;
}

LONG Hive::DeleteKey(int64_t id) {
  if (readOnly_) return ERROR_ACCESS_DENIED;
  int64_t parent = 0;
  {
    sqlite3_stmt* s = Use(kKeyParent);
    StmtScope scope{s};
    sqlite3_bind_int64(s, 1, id);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW) return Fail(rc);
    parent = sqlite3_column_int64(s, 0);
  }
  for (Stmt which : {kDeleteKeyValues, kDeleteKeyRow, kDeleteClass}) {
    sqlite3_stmt* s = Use(which);
    StmtScope scope{s};
    sqlite3_bind_int64(s, 1, id);
    if (int rc = sqlite3_step(s); rc != SQLITE_DONE) return Fail(rc);
  }
  return Touch(parent);
}

LONG Hive::DeleteSubtree(int64_t id, bool keepSelf) {
  if (readOnly_) return ERROR_ACCESS_DENIED;
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_,
                              "WITH RECURSIVE t(id) AS (SELECT id FROM keys WHERE parent=?1 "
                              "UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id) SELECT id FROM t",
                              -1, &s, nullptr);
  if (rc != SQLITE_OK) return Fail(rc);
  std::vector<int64_t> ids;
  sqlite3_bind_int64(s, 1, id);
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return Fail(rc);
  // Deepest first, so every key is childless when it goes.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    if (LONG status = DeleteKey(*it); status != ERROR_SUCCESS) return status;
  }
  if (keepSelf) {
    sqlite3_stmt* v = Use(kDeleteKeyValues);
    StmtScope scope{v};
    sqlite3_bind_int64(v, 1, id);
    if (rc = sqlite3_step(v); rc != SQLITE_DONE) return Fail(rc);
    return Touch(id);
  }
  return DeleteKey(id);
}

LONG Hive::ReadValue(int64_t key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* cbData) {
  sqlite3_stmt* s = Use(kReadValue);
  StmtScope scope{s};
  std::string upper = RegistryUpperKey(name);
  sqlite3_bind_int64(s, 1, key);
  BindBlob(s, 2, upper);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Fail(rc);
  if (type) *type = static_cast<DWORD>(sqlite3_column_int64(s, 0));
  const void* bytes = sqlite3_column_blob(s, 1);
  DWORD size = static_cast<DWORD>(sqlite3_column_bytes(s, 1));
  LONG status = ERROR_SUCCESS;
  if (data) {
    if (*cbData < size) {
      status = ERROR_MORE_DATA;
    } else if (size) {
      std::memcpy(data, bytes, size);
    }
  }
  if (cbData) *cbData = size;
  return status;
}

LONG Hive::GetValue(int64_t key, std::u16string_view name, DWORD* type, std::string* data) {
  sqlite3_stmt* s = Use(kReadValue);
  StmtScope scope{s};
  std::string upper = RegistryUpperKey(name);
  sqlite3_bind_int64(s, 1, key);
  BindBlob(s, 2, upper);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Fail(rc);
  *type = static_cast<DWORD>(sqlite3_column_int64(s, 0));
  *data = ColumnBytes(s, 1);
  return ERROR_SUCCESS;
}

LONG Hive::SetValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data, DWORD cbData) {
  if (readOnly_) return ERROR_ACCESS_DENIED;
  sqlite3_stmt* s = Use(kUpsertValue);
  std::string upper = RegistryUpperKey(name);
  {
    StmtScope scope{s};
    sqlite3_bind_int64(s, 1, key);
    BindName(s, 2, name);
    BindBlob(s, 3, upper);
    sqlite3_bind_int64(s, 4, type);
    // A zero-length blob must still be a blob, not NULL (the column is NOT NULL).
    sqlite3_bind_blob(s, 5, cbData ? static_cast<const void*>(data) : "", static_cast<int>(cbData), SQLITE_STATIC);
    if (int rc = sqlite3_step(s); rc != SQLITE_DONE) return Fail(rc);
  }
  return Touch(key);
}

LONG Hive::DeleteValue(int64_t key, std::u16string_view name) {
  if (readOnly_) return ERROR_ACCESS_DENIED;
  sqlite3_stmt* s = Use(kDeleteValue);
  std::string upper = RegistryUpperKey(name);
  {
    StmtScope scope{s};
    sqlite3_bind_int64(s, 1, key);
    BindBlob(s, 2, upper);
    if (int rc = sqlite3_step(s); rc != SQLITE_DONE) return Fail(rc);
  }
  if (sqlite3_changes(db_) == 0) return ERROR_FILE_NOT_FOUND;
  return Touch(key);
}

LONG Hive::Values(int64_t key, std::vector<HiveValueEntry>* out) {
  sqlite3_stmt* s = Use(kValues);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, key);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    out->push_back({ColumnName(s, 0), static_cast<DWORD>(sqlite3_column_int64(s, 1)), ColumnBytes(s, 2), 0, {}});
  }
  return Fail(rc);
}

LONG Hive::ValueStats(int64_t key, DWORD* count, DWORD* maxNameLength, DWORD* maxDataSize) {
  sqlite3_stmt* s = Use(kValueStats);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, key);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) return Fail(rc);
  *count = static_cast<DWORD>(sqlite3_column_int64(s, 0));
  *maxNameLength = static_cast<DWORD>(sqlite3_column_int64(s, 1));
  *maxDataSize = static_cast<DWORD>(sqlite3_column_int64(s, 2));
  return ERROR_SUCCESS;
}

LONG Hive::ChildFrom(int64_t parent, const std::string& from, bool inclusive, DWORD offset, HiveKeyEntry* entry) {
  sqlite3_stmt* s = Use(inclusive ? kChildFrom : kChildAfter);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, parent);
  sqlite3_bind_blob(s, 2, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
  sqlite3_bind_int64(s, 3, offset);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return Fail(rc);
  entry->name = ColumnName(s, 0);
  entry->mtime = sqlite3_column_int64(s, 1);
  entry->uname = ColumnBytes(s, 2);
  return ERROR_SUCCESS;
}

LONG Hive::ValueFrom(int64_t key, int64_t from, bool inclusive, DWORD offset, HiveValueEntry* entry) {
  sqlite3_stmt* s = Use(inclusive ? kValueFrom : kValueAfter);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, key);
  sqlite3_bind_int64(s, 2, from);
  sqlite3_bind_int64(s, 3, offset);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return Fail(rc);
  entry->name = ColumnName(s, 0);
  entry->type = static_cast<DWORD>(sqlite3_column_int64(s, 1));
  entry->data = ColumnBytes(s, 2);
  entry->seq = sqlite3_column_int64(s, 3);
  entry->uname = ColumnBytes(s, 4);
  return ERROR_SUCCESS;
}

LONG Hive::HasValue(int64_t key, const std::string& uname, bool* has) {
  sqlite3_stmt* s = Use(kValueExists);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, key);
  BindBlob(s, 2, uname);
  int rc = sqlite3_step(s);
  *has = rc == SQLITE_ROW;
  return Fail(rc);
}

// data_version moves with commits of other connections, total_changes with this connection's own writes.
LONG Hive::ChangeToken(uint64_t* token) {
  sqlite3_stmt* s = Use(kDataVersion);
  StmtScope scope{s};
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) return Fail(rc);
  *token = (static_cast<uint64_t>(sqlite3_column_int64(s, 0)) << 40) ^
           static_cast<uint64_t>(sqlite3_total_changes64(db_));
  return ERROR_SUCCESS;
}

LONG Hive::KeyClass(int64_t id, std::u16string* cls) {
  cls->clear();
  sqlite3_stmt* s = Use(kReadClass);
  if (!s) return ERROR_SUCCESS;
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, id);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) *cls = ColumnName(s, 0);
  return Fail(rc);
}

LONG Hive::SetKeyClass(int64_t id, std::u16string_view cls) {
  if (readOnly_) return ERROR_ACCESS_DENIED;
  sqlite3_stmt* s = Use(kWriteClass);
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, id);
  BindName(s, 2, cls);
  return Fail(sqlite3_step(s));
}

LONG Hive::ChildClassStats(int64_t parent, DWORD* maxClassLength) {
  *maxClassLength = 0;
  sqlite3_stmt* s = Use(kChildClassStats);
  if (!s) return ERROR_SUCCESS;
  StmtScope scope{s};
  sqlite3_bind_int64(s, 1, parent);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) *maxClassLength = static_cast<DWORD>(sqlite3_column_int64(s, 0));
  return Fail(rc);
}
