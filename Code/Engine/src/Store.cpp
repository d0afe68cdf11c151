// Store: the open data store (one SQLite database in WAL mode), its schema, commit moments, IDs, counters and
// catalogue. Transactions are in StoreTransaction.cpp.
#include "Store.h"

#include "CountedRows.h"

#include "PgIdentifier.h"
#include "PgRows.h"
#include "PgStoreSchema.h"
#include "SqliteFailure.h"
#include "SqliteRows.h"
#include "StoreHistoryIndexes.h"
#include "ItemReadAhead.h"
#include "StoreKeptRows.h"

#include <Base/Time.h>
#include <Base/Utf.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>

#include <sqlite3.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr int kApplicationId = 0x43564531;  // identifies an engine database
// Format 2 keeps the attribute rows in a table ordered by (item, name key, to, level), so the table is its own
// index for reads by item (format 1: a row table with separate indexes by item and by name, two more B-tree
// entries per row), stores the context-free level as an empty BLOB and has the value index for lookups by
// name. Format 3 (Store::kFormat) keeps the counters' values as Next leaves them and the ID sequence in the side
// database (CountersPath), the store's counters rows holding resets stamped with their commit's moment: an engine
// of format 2 would read the store's stale values, hand out again the IDs and numbers handed out since, and fail
// on the counters table's added column, so it must refuse the file, which it does for any format but its own two.
// Format 3 has the table of file steps and the indexes of ended versions too (older engines ignore both). An older
// format's database is upgraded on open, in one SQLite transaction with its new mark.
constexpr int kFormatBeforeAttributeTable = 1;
constexpr uint64_t kIdBlock = 1024;
constexpr uint32_t kCounterBlock = 64;  // numbers of a counter reserved at once (CounterNextReserved)
constexpr uint32_t kBusyTimeout = 10000;  // ms
constexpr int kOpenAttempts = 3;  // opens of a path whose file was replaced meanwhile (a restore each)
std::atomic<uint32_t> g_busyTimeout{kBusyTimeout};

const char* const kSchema = R"(
CREATE TABLE items(id BLOB NOT NULL, class BLOB NOT NULL, state INTEGER NOT NULL, locked INTEGER NOT NULL,
                   created REAL NOT NULL, vfrom REAL NOT NULL, vto REAL NOT NULL);
CREATE INDEX items_id ON items(id, vto);
CREATE INDEX items_class ON items(class, vto);
CREATE TABLE links(parent BLOB NOT NULL, child BLOB NOT NULL, lobj BLOB NOT NULL, role BLOB NOT NULL,
                   level BLOB NOT NULL, created REAL NOT NULL, deleted REAL NOT NULL, cctx BLOB NOT NULL,
                   dctx BLOB NOT NULL, word INTEGER NOT NULL, reserved INTEGER NOT NULL, kind INTEGER NOT NULL,
                   vfrom REAL NOT NULL, vto REAL NOT NULL);
CREATE INDEX links_parent ON links(parent, role, vto);
CREATE INDEX links_child ON links(child, role, vto);
CREATE INDEX links_lobj ON links(lobj, vto);
CREATE TABLE counters(owner BLOB NOT NULL, name TEXT NOT NULL, value INTEGER NOT NULL, moment REAL NOT NULL DEFAULT 0,
                      PRIMARY KEY(owner, name));
CREATE TABLE catalogue(namekey TEXT PRIMARY KEY, name TEXT NOT NULL, vt INTEGER NOT NULL, flags INTEGER NOT NULL);
CREATE TABLE options(id BLOB PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE declared(path TEXT PRIMARY KEY, a INTEGER NOT NULL, b INTEGER NOT NULL);
CREATE TABLE meta(key TEXT PRIMARY KEY, value);
INSERT INTO meta VALUES('lastmoment', 0.0);
INSERT INTO meta VALUES('idseq', 1);
)";

// The attribute table and its value index (created after kSchema, and by the upgrade). Only the key columns
// are declared NOT NULL: the SQLite versions in use report the other NOT NULL columns of a WITHOUT ROWID table
// as NULL in integrity checks; the engine always writes them.
const char* const kAttributeTable = R"(
CREATE TABLE attrs(item BLOB NOT NULL, namekey TEXT NOT NULL, name TEXT, level BLOB NOT NULL, mode INTEGER,
                   vt INTEGER, val, vfrom REAL, vto REAL NOT NULL, PRIMARY KEY(item, namekey, vto, level))
                   WITHOUT ROWID;
CREATE INDEX attrs_value ON attrs(namekey, vt, val COLLATE NOCASE);
)";

// File steps of commits that have not run yet (see StoreCommitHook), by the process that owns them.
const char* const kPublicationTable = R"(
CREATE TABLE IF NOT EXISTS publications(seq INTEGER PRIMARY KEY, owner TEXT NOT NULL, source TEXT NOT NULL,
                                        target TEXT NOT NULL);
)";

// Brings a format 1 database to the current format: kUpgradeFrom1, kAttributeTable, kUpgradeFrom1Rows. Format 1
// stored the context-free level as 16 zero bytes and did not prevent two rows with one key; where they occur,
// the later written one is kept.
const char* const kUpgradeFrom1 = R"(
DROP INDEX IF EXISTS attrs_name;
DROP INDEX IF EXISTS attrs_item;
DROP INDEX IF EXISTS attrs_value;
ALTER TABLE attrs RENAME TO attrs_format1;
)";
const char* const kUpgradeFrom1Rows = R"(
INSERT OR REPLACE INTO attrs
  SELECT item, namekey, name, CASE WHEN level=zeroblob(16) THEN x'' ELSE level END, mode, vt, val, vfrom, vto
  FROM attrs_format1 ORDER BY rowid;
DROP TABLE attrs_format1;
)";

// The side database (Store::CountersPath): the counters as their Next calls leave them, with the moment of the
// reset in the store's own counters table they count on from (0: its row from before resets had moments, or
// none), and the ID sequence. A write-ahead log as the store's: its log is opened once, with the connection, by
// the account that opens the store, so a thread acting as another account writes through it (a rollback journal is
// made anew beside the file for every write, as whoever writes, and an account that may not write the store's folder
// could take no ID).
const char* const kCountersSchema = R"(
CREATE TABLE IF NOT EXISTS counters(owner BLOB NOT NULL, name TEXT NOT NULL, value INTEGER NOT NULL,
                                    reset REAL NOT NULL, PRIMARY KEY(owner, name));
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value);
)";

HRESULT Fail(HRESULT hr, const std::u16string& text) { return CvSetErrorInfo(hr, u"Engine", text.c_str()); }


// Whether the file db opened was replaced at its path by the time db could first read it. A restore keeps the
// database it replaces locked until the new file is in its place; an open that waited for that lock would
// otherwise go on with the old file, which no later open sees.
bool ReplacedWhileWaiting(sqlite3* db) {
  sqlite3_busy_timeout(db, static_cast<int>(StoreBusyTimeout()));
  sqlite3_stmt* st = nullptr;
  bool read = sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &st, nullptr) == SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  int moved = 0;
  return read && sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

// Closes a connection to a replaced file. The log and shared memory at the path are the new file's: closing
// neither runs that log into the old file (which would count its frames as written back) nor removes it.
void CloseReplaced(sqlite3* db) {
  int persist = 1;
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  sqlite3_close(db);
}

std::u16string Widen(const char* s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

// Whether this engine reads a database with that application ID and format: its own format and the older ones it
// upgrades. A newer format is named as such, so that whoever meets it knows a newer engine is needed.
HRESULT CheckFormat(sqlite3_int64 appId, sqlite3_int64 format) {
  if (appId == kApplicationId && format > Store::kFormat) return StoreRefuseNewerFormat(format, Store::kFormat);
  if (appId != kApplicationId || format < kFormatBeforeAttributeTable) {
    return Fail(KSCI_E_INCOMPATIBLEDATABASE, u"The database has another format than this engine's.");
  }
  return S_OK;
}

// The writing connection's settings (and a reopened one's). A large page cache keeps the index pages of a big
// commit in memory instead of re-reading them per row; reading the file through a memory map spares a system call per
// page a lookup touches in a large store.
constexpr char kWriterSettings[] = "PRAGMA synchronous=FULL; PRAGMA cache_size=-65536; PRAGMA mmap_size=1073741824;";

// Reads one integer or real from a one-row query; false when there is no row.
bool QueryOne(sqlite3* db, const char* sql, sqlite3_int64* i, double* d = nullptr) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  bool ok = sqlite3_step(st) == SQLITE_ROW;
  if (ok && i) *i = sqlite3_column_int64(st, 0);
  if (ok && d) *d = sqlite3_column_double(st, 0);
  sqlite3_finalize(st);
  return ok;
}


}  // namespace

void StoreSetBusyTimeout(uint32_t milliseconds) { g_busyTimeout = milliseconds ? milliseconds : kBusyTimeout; }
uint32_t StoreBusyTimeout() { return g_busyTimeout; }

Moment StoreNow() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  DATE d = 0;
  CvFileTimeToDate(ft, &d);
  return d;
}

HRESULT StoreRefuseNewerFormat(int64_t format, int known) {
  return Fail(KSCI_E_INCOMPATIBLEDATABASE, u"The data store was made by a newer version of the engine (format " +
                                               Widen(std::to_string(format).c_str()) + u"; this engine reads up to " +
                                               Widen(std::to_string(known).c_str()) + u").");
}

HRESULT Store::Open(const std::string& path, bool create, std::shared_ptr<Store>* out) {
  out->reset();
  std::shared_ptr<Store> s(new Store());
  s->path_ = path;
  s->Count(fs::path(path).stem().u16string(), std::make_unique<SqliteRows>(*s));
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = SQLITE_OK;
  for (int attempt = 1;; ++attempt) {
    rc = sqlite3_open_v2(path.c_str(), &s->db_, flags, nullptr);
    if (rc != SQLITE_OK || attempt == kOpenAttempts || !ReplacedWhileWaiting(s->db_)) break;
    CloseReplaced(s->db_);
    s->db_ = nullptr;
  }
  s->writer_ = std::make_unique<Connection>(s->db_);
  if (rc != SQLITE_OK) {
    if (SqliteNoRoom(rc, s->db_)) return s->SqlError(rc, "opening the database file");
    return Fail(KSCI_E_FILE_ERROR, u"The database file cannot be opened: " + Widen(path.c_str()));
  }
  sqlite3_busy_timeout(s->db_, static_cast<int>(StoreBusyTimeout()));
  sqlite3_int64 appId = 0, tables = 0, format = 0;
  if (!QueryOne(s->db_, "PRAGMA application_id", &appId) ||
      !QueryOne(s->db_, "SELECT count(*) FROM sqlite_master", &tables)) {
    // A file that could not be read (a full disk leaves no room for the log's index beside it, an I/O error, a
    // busy file) is named as what happened: only a file SQLite does not take for a database is none of this engine.
    const int rc = sqlite3_errcode(s->db_) & 0xFF;
    if (rc != SQLITE_NOTADB && rc != SQLITE_CORRUPT && rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
      return s->SqlError(rc, "the first read of the database file");
    }
    return Fail(KSCI_E_INCOMPATIBLEDATABASE, u"The file is not a database of this engine.");
  }
  if (tables == 0 && appId == 0) {
    if (!create) return Fail(KSCI_E_INCOMPATIBLEDATABASE, u"The database file is empty.");
    HRESULT hr = s->Exec("PRAGMA journal_mode=WAL");
    if (FAILED(hr)) return hr;
    hr = s->InWriteTransaction([&] {
      HRESULT h = s->Exec(kSchema);
      if (SUCCEEDED(h)) h = s->Exec(kAttributeTable);
      if (SUCCEEDED(h)) h = s->Exec(kPublicationTable);
      if (SUCCEEDED(h)) h = s->Exec(kStoreHistoryIndexes);
      if (SUCCEEDED(h)) h = s->Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
      if (SUCCEEDED(h)) h = s->Exec(("PRAGMA user_version=" + std::to_string(kFormat)).c_str());
      return h;
    });
    if (FAILED(hr)) return hr;
  } else {
    QueryOne(s->db_, "PRAGMA user_version", &format);
    HRESULT hr = CheckFormat(appId, format);
    if (FAILED(hr)) return hr;
    hr = s->Exec("PRAGMA journal_mode=WAL");
    if (FAILED(hr)) return hr;
    if (format < kFormat) {
      hr = s->Upgrade();
      if (FAILED(hr)) return hr;
    }
  }
  HRESULT hr = s->Exec(kWriterSettings);
  // What a file of the current format has from its making or its upgrade, made again when missing (a copy that
  // lost it); nothing to do otherwise.
  if (SUCCEEDED(hr)) hr = s->Exec(kPublicationTable);
  if (SUCCEEDED(hr)) hr = s->Exec(kStoreHistoryIndexes);
  if (SUCCEEDED(hr)) hr = s->AddResetMoments();
  if (SUCCEEDED(hr)) hr = s->RollForward();
  // The side database for counters and ID blocks is opened now, by the account that opens the store, not later
  // by whichever account's thread first asks for an ID.
  if (SUCCEEDED(hr)) hr = s->OpenSide();
  if (FAILED(hr)) return hr;
  *out = std::move(s);
  return S_OK;
}

HRESULT Store::OpenServer(const PgAccount& account, const std::u16string& schema, bool create,
                          std::shared_ptr<Store>* out) {
  out->reset();
  std::string quoted;
  HRESULT hr = PgQuoteName(schema, "schema", &quoted);
  if (FAILED(hr)) return hr;
  {
    std::unique_ptr<PgConnection> connection;
    hr = PgConnection::Open(account, &connection);
    bool exists = false;
    if (SUCCEEDED(hr)) hr = PgStoreSchemaExists(*connection, schema, &exists);
    if (SUCCEEDED(hr) && !exists) {
      hr = create ? PgCreateStoreSchema(*connection, quoted)
                  : CvSetErrorInfo(KSCI_E_INCOMPATIBLEDATABASE, u"Engine",
                                   (u"The schema '" + schema + u"' holds no data store of this engine.").c_str());
    } else if (SUCCEEDED(hr)) {
      // A store of a newer format is left as it is; an older one is upgraded, then marked.
      int format = 0;
      hr = PgCheckStoreFormat(*connection, quoted, &format);
      if (SUCCEEDED(hr)) hr = PgUpgradeStoreIndexes(*connection, schema, quoted);
      if (SUCCEEDED(hr)) hr = PgUpgradeStoreKeys(*connection, quoted);
      if (SUCCEEDED(hr) && format < kPgStoreFormat) hr = PgMarkStoreFormat(*connection, quoted);
    }
    if (FAILED(hr)) return hr;
  }
  std::unique_ptr<PgRows> rows;
  hr = PgRows::Open(account, schema, &rows);
  if (FAILED(hr)) return hr;
  std::shared_ptr<Store> s(new Store());
  s->server_ = true;
  s->path_ = account.server + "/" + account.database + "/" + WideToUtf8(schema);
  s->Count(schema, std::move(rows));
  hr = s->RollForward();
  if (FAILED(hr)) return hr;
  *out = std::move(s);
  return S_OK;
}

HRESULT Store::InWriteTransaction(const std::function<HRESULT()>& body) {
  StoreKeptRows::Writing writing;
  int rc = sqlite3_exec(Db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return SqlError(rc, "begin");
  HRESULT hr = body();
  if (SUCCEEDED(hr)) {
    rc = sqlite3_exec(Db(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) hr = SqlError(rc, "commit");
  }
  if (FAILED(hr)) sqlite3_exec(Db(), "ROLLBACK", nullptr, nullptr, nullptr);
  return hr;
}

HRESULT Store::Upgrade() {
  return InWriteTransaction([&] {
    // Another connection may have upgraded the file since it was checked: upgrade only what is still old.
    sqlite3_int64 format = 0;
    QueryOne(db_, "PRAGMA user_version", &format);
    if (format >= kFormat) return S_OK;
    HRESULT hr = S_OK;
    if (format == kFormatBeforeAttributeTable) {
      hr = Exec(kUpgradeFrom1);
      if (SUCCEEDED(hr)) hr = Exec(kAttributeTable);
      if (SUCCEEDED(hr)) hr = Exec(kUpgradeFrom1Rows);
    }
    // Format 2 (and 1): the counters' reset moments, the table of file steps and the indexes of ended versions.
    if (SUCCEEDED(hr)) hr = AddResetMoments();
    if (SUCCEEDED(hr)) hr = Exec(kPublicationTable);
    if (SUCCEEDED(hr)) hr = Exec(kStoreHistoryIndexes);
    if (SUCCEEDED(hr)) hr = Exec(("PRAGMA user_version=" + std::to_string(kFormat)).c_str());
    return hr;
  });
}

HRESULT Store::AddResetMoments() {
  auto hasMoments = [&] {
    sqlite3_int64 found = 0;
    QueryOne(db_, "SELECT count(*) FROM pragma_table_info('counters') WHERE name='moment'", &found);
    return found != 0;
  };
  if (hasMoments()) return S_OK;
  const auto add = [&] {
    // Another connection may have added them since.
    return hasMoments() ? S_OK : Exec("ALTER TABLE counters ADD COLUMN moment REAL NOT NULL DEFAULT 0");
  };
  return sqlite3_get_autocommit(db_) ? InWriteTransaction(add) : add();
}

std::string Store::CountersPath(const std::string& database) { return database + kCountersSuffix; }

std::string Store::CountersSql(const std::string& schema, const char* side) {
  const std::string counters = schema + ".counters";
  if (!side) return "SELECT owner, name, value FROM " + counters;
  const std::string sideCounters = std::string(side) + ".counters";
  // A Next's value counts unless the store's row holds a later reset.
  return "SELECT c.owner, c.name, CASE WHEN s.reset IS NOT NULL AND c.moment <= s.reset THEN s.value ELSE c.value "
         "END AS value FROM " + counters + " c LEFT JOIN " + sideCounters + " s ON s.owner=c.owner AND s.name=c.name "
         "UNION ALL SELECT s.owner, s.name, s.value FROM " + sideCounters + " s WHERE NOT EXISTS (SELECT 1 FROM " +
         counters + " c WHERE c.owner=s.owner AND c.name=s.name)";
}

std::string Store::IdSequenceSql(const std::string& schema, const char* side) {
  const std::string own = "(SELECT value FROM " + schema + ".meta WHERE key='idseq')";
  if (!side) return own;
  return "max(" + own + ", coalesce((SELECT value FROM " + side + ".meta WHERE key='idseq'), 0))";
}

namespace {

// Runs a cached statement without parameters or rows (BEGIN, COMMIT); true when it succeeded.
bool RunCached(Store& store, const char* sql) {
  sqlite3_stmt* st = store.Prepare(sql);
  if (!st) return false;
  bool done = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  return done;
}

}  // namespace

Store::ReadScope::ReadScope(Store& store) : store_(store), access_(store.ReadLock()) {
  if (store.server_) store.rows_->BeginSnapshot();
  else began_ = sqlite3_get_autocommit(store.Db()) && RunCached(store, "BEGIN");
}

Store::ReadScope::~ReadScope() {
  if (store_.server_) store_.rows_->EndSnapshot();
  // An error inside may have rolled the transaction back already; then there is nothing to end.
  else if (began_ && !sqlite3_get_autocommit(store_.Db())) RunCached(store_, "COMMIT");
}

// ---- connections -----------------------------------------------------------------------------------------

// One SQLite connection with its statement cache.
struct Store::Connection {
  explicit Connection(sqlite3* handle) : db(handle) {}
  ~Connection() {
    for (auto& [sql, st] : statements) sqlite3_finalize(st);
    if (db) sqlite3_close_v2(db);
  }
  sqlite3* db;
  std::map<std::string, sqlite3_stmt*> statements;
  std::unordered_map<const char*, sqlite3_stmt*> recent;  // by the address of the text last seen
  std::chrono::steady_clock::time_point idleSince;       // a reader: when it went back to the pool
};

namespace {

// The connection the calling thread holds, and on which Store.
thread_local Store* t_heldStore = nullptr;
thread_local Store::Connection* t_held = nullptr;

}  // namespace

Store::Access::Access(Store& store, Connection* connection, bool pooled, std::unique_lock<std::recursive_mutex> lock)
    : store_(&store), connection_(connection), pooled_(pooled), lock_(std::move(lock)) {
  if (!connection_) return;
  previousStore_ = t_heldStore, previous_ = t_held;
  t_heldStore = &store, t_held = connection_;
}

Store::Access::Access(Access&& other) noexcept
    : store_(other.store_), connection_(std::exchange(other.connection_, nullptr)), pooled_(other.pooled_),
      lock_(std::move(other.lock_)), previousStore_(other.previousStore_), previous_(other.previous_) {}

Store::Access::~Access() {
  if (!connection_) return;
  t_heldStore = previousStore_, t_held = previous_;
  if (pooled_) store_->ReturnReader(connection_);
}

Store::Access Store::Lock() {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  return Access(*this, writer_.get(), false, std::move(lock));
}

Store::Access Store::ReadLock() {
  // The side database holds none of the store's rows: a read inside a change of its own takes a reading
  // connection of the store.
  if ((t_heldStore == this && t_held != side_.get()) || server_) return Access(*this, nullptr, false, {});
  Connection* reader = TakeReader();
  if (!reader) return Lock();  // no second connection to be had: read on the writing one
  return Access(*this, reader, true, {});
}

Store::Access Store::SideLock() {
  if (server_) return Access(*this, nullptr, false, {});
  std::unique_lock<std::recursive_mutex> lock(sideMutex_);
  return Access(*this, side_.get(), false, std::move(lock));
}

HRESULT Store::OpenSide() {
  const std::string path = CountersPath(path_);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") != 0) rc = SQLITE_READONLY;
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, static_cast<int>(StoreBusyTimeout()));
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    std::lock_guard<std::recursive_mutex> lock(sideMutex_);
    side_ = std::make_unique<Connection>(db);
    auto access = SideLock();
    return InWriteTransaction([&] {
      const int made = sqlite3_exec(Db(), kCountersSchema, nullptr, nullptr, nullptr);
      return made == SQLITE_OK ? S_OK : SqlError(made, "making the counters' database");
    });
  }
  const HRESULT hr = SqliteNoRoom(rc, db) ? SqliteFailure(rc, db, "opening the counters' database", path)
                                          : Fail(KSCI_E_FILE_ERROR, u"The counters' database cannot be opened: " +
                                                                        Widen(path.c_str()));
  sqlite3_close_v2(db);
  return hr;
}

Store::Connection& Store::Current() { return t_heldStore == this ? *t_held : *writer_; }

sqlite3* Store::Db() { return server_ ? nullptr : Current().db; }

Store::Connection* Store::TakeReader() {
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (!idle_.empty()) {
      Connection* c = idle_.back();
      idle_.pop_back();
      return c;
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, static_cast<int>(StoreBusyTimeout()));
  // No memory map on a reading connection: a connection that finds the store changed since its last read (after
  // every commit of another connection) drops its map whole, and unmapping a large map on a process of many
  // threads costs more than the reads it spares (it was a third of a small transaction's time).
  sqlite3_exec(db, "PRAGMA cache_size=-16384; PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> lock(poolMutex_);
  readers_.push_back(std::make_unique<Connection>(db));
  return readers_.back().get();
}

void Store::ReturnReader(Connection* connection) {
  std::thread ended;
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    connection->idleSince = std::chrono::steady_clock::now();
    idle_.push_back(connection);
    if (watching_ || closing_) return;
    watching_ = true;
    ended = std::move(watcher_);  // a watch that found nothing idle and has ended, or is ending
    watcher_ = std::thread([this] { WatchIdleReaders(); });
  }
  if (ended.joinable()) ended.join();
}

// The pool hands out its most recently returned reader first, so the readers only a burst needed are the ones that
// stay idle; each is closed outside the pool's lock once it has been idle for the idle time.
void Store::WatchIdleReaders() {
  std::unique_lock<std::mutex> lock(poolMutex_);
  while (!closing_) {
    const auto now = std::chrono::steady_clock::now();
    const auto idleTime = std::chrono::milliseconds(idleTime_);
    auto next = std::chrono::steady_clock::time_point::max();
    std::vector<std::unique_ptr<Connection>> expired;
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (now - (*it)->idleSince < idleTime) {
        next = std::min(next, (*it)->idleSince + idleTime);
        ++it;
        continue;
      }
      const auto owned = std::find_if(readers_.begin(), readers_.end(), [&](const auto& c) { return c.get() == *it; });
      expired.push_back(std::move(*owned));
      readers_.erase(owned);
      it = idle_.erase(it);
    }
    if (!expired.empty()) {
      lock.unlock();
      expired.clear();  // closes them
      lock.lock();
      if (readers_.empty()) {
        // Inside the watch, so that a reader returned meanwhile never waits for this when it joins an ended watch.
        lock.unlock();
        ReleaseIdleMemory();
        lock.lock();
      }
      continue;
    }
    if (idle_.empty()) break;
    idleChanged_.wait_until(lock, next);
  }
  watching_ = false;
}

// Only when nobody uses them: a connection busy now is not idle, and the next watch comes after its next read.
void Store::ReleaseIdleMemory() {
  {
    std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
    // A transaction left open on the writer (an attach, a backup step) would be lost with the connection.
    if (lock && db_ && sqlite3_get_autocommit(db_)) ReopenWriter();
  }
  {
    std::unique_lock<std::recursive_mutex> lock(sideMutex_, std::try_to_lock);
    if (lock && side_) sqlite3_db_release_memory(side_->db);
  }
  malloc_trim(0);
}

void Store::Count(const std::u16string& instance, std::unique_ptr<StoreRows> backEnd) {
  counters_ = std::make_unique<StoreCounters>(instance);
  backEnd_ = backEnd.get();
  rows_ = std::make_unique<CountedRows>(std::move(backEnd), *counters_);
}

// SQLite closes the file of a connection only once no connection of the process holds a lock on that file (closing
// it would drop their locks too); until then it keeps the descriptor for a later open. The writing connection of a
// WAL database holds its lock for as long as it is open, so the files of the closed readers stay open until it
// closes: it is opened anew, the old one closed before the new one takes its first lock, and set up as at the
// store's open. Its page cache goes with it. Under the Store's mutex, while nobody uses it; when the file cannot be
// opened again the connection stays as it is.
void Store::ReopenWriter() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return;
  }
  writer_ = std::make_unique<Connection>(db);  // the old connection closes here
  db_ = db;
  sqlite3_busy_timeout(db_, static_cast<int>(StoreBusyTimeout()));
  sqlite3_exec(db_, (std::string(kWriterSettings) + writerSettings_).c_str(), nullptr, nullptr, nullptr);
}

Store::~Store() {
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    closing_ = true;
  }
  idleChanged_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  readers_.clear();
  side_.reset();
  writer_.reset();
}

HRESULT Store::SqlError(int rc, const char* what) {
  // A failure of the side database names its own file, whose file system may be the one without room.
  const bool onSide = t_heldStore == this && t_held == side_.get();
  return SqliteFailure(rc, Db(), what, onSide ? CountersPath(path_) : path_);
}

HRESULT Store::Configure(uint32_t cacheKiB, uint32_t logMegabytes, uint32_t idleMilliseconds) {
  if (server_) return S_OK;  // the server sizes its own caches and log
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (idleTime_ != idleMilliseconds) {
      idleTime_ = idleMilliseconds;
      idleChanged_.notify_all();  // a watch waits for the old time
    }
  }
  std::string sql;
  if (cacheKiB) sql += "PRAGMA cache_size=-" + std::to_string(cacheKiB) + ";";
  if (logMegabytes) {
    const uint64_t bytes = uint64_t{logMegabytes} * 1024 * 1024;
    sql += "PRAGMA wal_autocheckpoint=" + std::to_string(std::max<uint64_t>(bytes / 4096, 1)) + ";";
    sql += "PRAGMA journal_size_limit=" + std::to_string(bytes) + ";";
  }
  auto lock = Lock();
  writerSettings_ = sql;
  return sql.empty() ? S_OK : Exec(sql.c_str());
}

HRESULT Store::Exec(const char* sql) {
  if (server_) return Fail(E_NOTIMPL, u"A data store on a database server runs no SQLite statements.");
  auto lock = Lock();
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
  sqlite3_free(msg);
  return rc == SQLITE_OK ? S_OK : SqlError(rc, "a statement");
}

sqlite3_stmt* Store::Prepare(const char* sql) {
  if (server_) {
    Fail(E_NOTIMPL, u"A data store on a database server runs no SQLite statements.");
    return nullptr;
  }
  Connection& c = Current();
  // Most SQL texts are literals, met again at the same address: look the address up first and confirm the text,
  // which spares building and comparing a key string per row of a large commit.
  auto byAddress = c.recent.find(sql);
  if (byAddress != c.recent.end() && std::strcmp(sqlite3_sql(byAddress->second), sql) == 0) {
    sqlite3_reset(byAddress->second);
    sqlite3_clear_bindings(byAddress->second);
    return byAddress->second;
  }
  auto it = c.statements.find(sql);
  if (it != c.statements.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    Remember(c, sql, it->second);
    return it->second;
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  if (rc != SQLITE_OK) {
    SqlError(rc, "prepare");
    return nullptr;
  }
  c.statements.emplace(sql, st);
  Remember(c, sql, st);
  return st;
}

void Store::Remember(Connection& c, const char* sql, sqlite3_stmt* st) {
  // Texts built at run time come at ever new addresses: keep the table small by starting over now and then.
  if (c.recent.size() >= 256) c.recent.clear();
  c.recent[sql] = st;
}

Moment Store::LastMoment() {
  Moment m = 0;
  if (SUCCEEDED(rows_->ReadLastMoment(&m))) KnowLastMoment(m);
  return m;
}

void Store::KnowLastMoment(Moment last) {
  Moment known = knownLast_.load(std::memory_order_relaxed);
  while (known < last && !knownLast_.compare_exchange_weak(known, last, std::memory_order_relaxed)) {
  }
}

void Store::AwaitClock(Moment last) {
  // A commit takes the clock's time unless that lies within a step of the last moment; then it would take the last
  // moment plus the step, ahead of the clock, and commits coming quickly one after the other (from any number of
  // clients) would each add to the lead. Waiting for the clock to pass the next free moment keeps every moment at
  // the clock's time: a group's leader waits here for the last moment its Store knows of before it takes the group,
  // holding no lock, and the commit waits again inside the commit lock, after reading the last moment, only when
  // another client committed since. A clock that lags by more than a little (set back, or frozen by a test) is not
  // waited for: the moments then go on from the last one.
  const Moment target = last + kStoreMomentStep;
  const Moment behind = target - StoreNow();
  if (behind <= 0 || behind > 2 * kStoreMomentStep) return;
  auto micros = [](Moment m) { return std::chrono::microseconds(static_cast<int64_t>(m * 86400e6) + 1); };
  const auto giveUp = std::chrono::steady_clock::now() + micros(behind) + std::chrono::milliseconds(1);
  for (Moment now = StoreNow(); now < target && std::chrono::steady_clock::now() < giveUp; now = StoreNow()) {
    std::this_thread::sleep_for(micros(target - now));
  }
}

HRESULT Store::NewId(GUID* out) {
  std::lock_guard<std::mutex> lock(idMutex_);
  if (idNext_ == idEnd_) {
    uint64_t first = 0;
    HRESULT hr = rows_->ReserveIds(kIdBlock, &first);
    if (FAILED(hr)) return hr;
    idNext_ = first;
    idEnd_ = idNext_ + kIdBlock;
  }
  uint64_t seq = idNext_++;
  *out = GUID{};
  for (int k = 0; k < 8; ++k) reinterpret_cast<uint8_t*>(out)[k] = static_cast<uint8_t>(seq >> (8 * k));
  return S_OK;
}

HRESULT Store::CounterGet(const GUID& owner, const std::u16string& name, uint32_t* value) {
  HRESULT hr = StoreCheckText(name, u"The counter name");
  return FAILED(hr) ? hr : rows_->ReadCounter(owner, name, value);
}

HRESULT Store::CounterNext(const GUID& owner, const std::u16string& name, uint32_t* value, const uint32_t* from) {
  HRESULT hr = StoreCheckText(name, u"The counter name");
  return FAILED(hr) ? hr : rows_->AdvanceCounter(owner, name, from, 1, value);
}

HRESULT Store::CounterNextReserved(const GUID& owner, const std::u16string& name, uint32_t* value) {
  HRESULT hr = StoreCheckText(name, u"The counter name");
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(counterMutex_);
  CounterBlock& block = counterBlocks_[{owner, name}];
  if (block.left == 0) {
    uint32_t last = 0;
    if (FAILED(hr = rows_->AdvanceCounter(owner, name, nullptr, kCounterBlock, &last))) return hr;
    block.next = last - kCounterBlock + 1;  // 32 bits wrap, as the counter's own numbers do
    block.left = kCounterBlock;
  }
  *value = block.next++;
  --block.left;
  return S_OK;
}

void Store::ForgetReservedCounter(const GUID& owner, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(counterMutex_);
  counterBlocks_.erase({owner, name});
}

HRESULT Store::RegisterAttribute(const std::u16string& fullName, uint16_t vt, uint8_t flags) {
  HRESULT hr = StoreCheckText(fullName, u"The attribute name");
  return FAILED(hr) ? hr : rows_->RegisterAttribute(StoreNameKey(fullName), fullName, vt, flags);
}

HRESULT Store::ListAttributeNames(std::vector<std::pair<std::u16string, uint16_t>>* out) {
  return rows_->ListAttributeNames(out);
}

HRESULT Store::SetItemOption(const GUID& id, int32_t value) { return rows_->SetItemOption(id, value); }

HRESULT Store::DeclareProperty(const std::u16string& path, int32_t a, int32_t b) {
  HRESULT hr = StoreCheckText(path, u"The property path");
  return FAILED(hr) ? hr : rows_->DeclareProperty(path, a, b);
}

HRESULT Store::Check(std::vector<std::string>* problems) {
  std::vector<std::string> found;
  HRESULT hr = rows_->CheckRows(&found);
  if (FAILED(hr)) return hr;
  const bool sound = found.empty();
  if (problems) problems->insert(problems->end(), found.begin(), found.end());
  return sound ? S_OK : S_FALSE;
}

HRESULT Store::Mend() {
  auto lock = Lock();
  StoreKeptRows::Writing writing;
  return rows_->MendRows();
}

namespace {

// The thread's error information of a failure, for the thread whose commit failed.
ComPtr<IErrorInfo> TakeErrorInfo() {
  ComPtr<IErrorInfo> info;
  GetErrorInfo(0, &info);
  return info;
}

void FailMember(StoreCommitGroups::Member& member, HRESULT hr, const ComPtr<IErrorInfo>& error) {
  member.hr = hr;
  member.error = error;
}

}  // namespace

bool Store::HoldsConnection() const { return t_heldStore == this; }

void Store::WriteGroup(const std::vector<StoreCommitGroups::Member*>& group) {
  auto lock = Lock();
  StoreKeptRows::Writing writing;
  StoreRows& rows = Rows();
  auto failAll = [&](HRESULT hr, const std::vector<StoreCommitGroups::Member*>& members) {
    const ComPtr<IErrorInfo> error = TakeErrorInfo();
    for (StoreCommitGroups::Member* m : members) FailMember(*m, hr, error);
  };
  HRESULT hr = RollForward();
  if (FAILED(hr)) return failAll(hr, group);
  if (FAILED(hr = rows.BeginCommit())) return failAll(hr, group);
  // Inside the commit lock, which every client's commit takes, the last moment read is the last one handed out.
  Moment last = 0, commit = 0;
  hr = rows.ReadLastMoment(&last);
  if (SUCCEEDED(hr)) AwaitClock(last);
  if (SUCCEEDED(hr)) hr = rows.StampCommit(&commit);
  if (FAILED(hr)) {
    failAll(hr, group);
    rows.EndCommit(false);
    return;
  }
  std::vector<StoreCommitGroups::Member*> written;
  // A commit alone in its group needs no savepoint: when it fails, the whole back-end transaction goes, which is what
  // rolling back to the savepoint would leave (and a savepoint costs: SQLite keeps the former content of every page
  // the commit changes in a statement journal, a temporary file for a small commit; a server, a round trip).
  const bool alone = group.size() == 1;
  for (size_t i = 0; i < group.size(); ++i) {
    StoreCommitGroups::Member& m = *group[i];
    hr = alone ? S_OK : rows.BeginMember();
    if (SUCCEEDED(hr)) hr = m.transaction->WriteChanges(commit, *m.steps, &m.firstStep, &m.lastStep);
    if (SUCCEEDED(hr) && !alone) hr = rows.EndMember(true);
    if (SUCCEEDED(hr)) {
      written.push_back(&m);
      continue;
    }
    const ComPtr<IErrorInfo> error = TakeErrorInfo();
    if (!alone) rows.EndMember(false);
    if (rows.CommitLost()) {
      // The back end rolled the whole transaction back (a full disk, an I/O error, a lost connection): nothing of
      // the group is written.
      for (StoreCommitGroups::Member* w : written) FailMember(*w, hr, error);
      for (size_t j = i; j < group.size(); ++j) FailMember(*group[j], hr, error);
      rows.EndCommit(false);
      return;
    }
    if (i > 0) {
      m.deferred = true;
    } else {
      FailMember(m, hr, error);
    }
  }
  if (written.empty()) {
    rows.EndCommit(false);
    return;
  }
  hr = rows.EndCommit(true);
  if (FAILED(hr)) return failAll(hr, written);
  KnowLastMoment(commit);
  for (StoreCommitGroups::Member* m : written) m->commit = commit;
}

HRESULT Store::Begin(const Moment* moment, const StorePath& contexts, std::unique_ptr<StoreTransaction>* out) {
  out->reset();
  std::unique_ptr<StoreTransaction> t(new StoreTransaction());
  t->store_ = shared_from_this();
  t->contexts_ = contexts;
  if (moment) {
    // A committed moment is never in the future, even when the clock lags behind the moments handed out.
    if (*moment > std::max(StoreNow(), LastMoment()) + kStoreMomentStep) {
      return Fail(KSCI_E_MOMENTINFUTURE, u"The transaction's moment lies in the future.");
    }
    t->history_ = true;
    t->base_ = *moment;
  } else {
    t->begun_ = LastMoment();
  }
  *out = std::move(t);
  return S_OK;
}

HRESULT Store::Join(StoreTransaction* coordinator, const Moment* moment, const StorePath& contexts,
                    std::unique_ptr<StoreTransaction>* out) {
  out->reset();
  if (!coordinator || coordinator->store_.get() != this || coordinator->IsEnded()) {
    return Fail(E_INVALIDARG, u"The coordinator is not an open transaction of this data store.");
  }
  // A joined transaction's moment is the one it shows; it works at the present with its coordinator.
  HRESULT hr = Begin(nullptr, contexts, out);
  if (FAILED(hr)) return hr;
  if (moment) (*out)->base_ = *moment;
  StoreTransaction* root = coordinator;
  while (root->coordinator_) root = root->coordinator_;
  (*out)->coordinator_ = root;
  return S_OK;
}
