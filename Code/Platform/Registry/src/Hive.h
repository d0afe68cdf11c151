// One hive file: a SQLite database (WAL) holding a tree of keys and their values.
//
// Tables: keys(id, parent, name, uname, mtime) with the root as id 1, vals(key, name, uname, seq, type, data), and
// kclass(key, class) for the keys created with a class string.
// uname is the upper-cased name as big-endian UTF-16 bytes, so byte order is the ordinal order of the upper-cased
// name and equality is the case-insensitive match. seq is the creation sequence within a key: rewriting a value
// keeps it, deleting and re-creating takes a new one at the end. Key ids are never reused, so a handle whose key
// was deleted keeps seeing ERROR_KEY_DELETED.
//
// Enumeration by index continues from a position (the uname of a subkey, the seq of a value) instead of counting
// rows from the start, so each step costs the same whatever the index; ChangeToken tells a caller whether a
// position it kept still describes the hive (it changes with every write by this process or another).
//
// Files: a hive is made whole under a temporary name and linked into place, so an empty file at its path is
// damage and is refused. Users' hives are mode 0600, the machine's 0644; the WAL side files take the same mode
// and are kept when the last connection closes, so that readers who cannot create them can still open the hive.
//
// Threads: one connection per file and process; every member is called with mutex() held, and a caller that
// makes more than one statement one call wraps them in a Transaction. A RegistryTransaction keeps the mutex (hence
// recursive) and an outer write transaction for its whole life; Transactions inside it are savepoints.
#pragma once

#include <Base/Types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

struct HiveKeyEntry {
  std::u16string name;
  int64_t mtime = 0;  // FILETIME units
  std::string uname;  // filled by the positioned reads only
};

struct HiveValueEntry {
  std::u16string name;
  DWORD type = 0;
  std::string data;
  int64_t seq = 0;    // filled by the positioned reads only
  std::string uname;  // filled by the positioned reads only
};

class Hive {
 public:
  static constexpr int64_t kRootId = 1;

  // Opens (creating and, for a machine hive, seeding) the file. A file the process may not write opens
  // read-only. Null with *status set on failure: ERROR_REGISTRY_CORRUPT for an empty file (logged with its path).
  static std::shared_ptr<Hive> Open(const std::string& path, bool machine, LONG* status);
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  const std::string& path() const { return path_; }
  // Unique among the hives of this process, also over time.
  uint64_t serial() const { return serial_; }
  bool readOnly() const { return readOnly_; }
  std::recursive_mutex& mutex() { return mutex_; }
  // Set while a RegistryTransaction holds the connection's transaction open, so that a call made after SQLite
  // rolled that transaction back on its own fails instead of committing by itself.
  void setHeldOpen(bool held) { heldOpen_ = held; }

  // BEGIN IMMEDIATE for writers (so concurrent writers queue on the busy timeout instead of failing), a deferred
  // BEGIN for readers. Rolls back unless Commit() succeeded.
  class Transaction {
   public:
    Transaction(Hive& hive, bool write);
    ~Transaction();
    LONG status() const { return status_; }
    LONG Commit();

   private:
    Hive& hive_;
    LONG status_;
    bool open_ = false;
    bool nested_ = false;  // a savepoint inside a RegistryTransaction
  };

  // Keys. Missing key: ERROR_FILE_NOT_FOUND.
  LONG KeyExists(int64_t id, bool* exists);
  LONG FindChild(int64_t parent, std::u16string_view name, int64_t* child);
  LONG CreateChild(int64_t parent, std::u16string_view name, int64_t* child);
  // The offset-th subkey (ascending uname) whose uname is >= from (> from unless inclusive); an empty from with
  // inclusive starts at the first. ERROR_NO_MORE_ITEMS past the end.
  LONG ChildFrom(int64_t parent, const std::string& from, bool inclusive, DWORD offset, HiveKeyEntry* entry);
  // The key's class string (empty when it has none) and the longest class among parent's subkeys.
  LONG KeyClass(int64_t id, std::u16string* cls);
  LONG SetKeyClass(int64_t id, std::u16string_view cls);
  LONG ChildClassStats(int64_t parent, DWORD* maxClassLength);
  // Differs from an earlier answer once anything was written to the hive by any process since.
  LONG ChangeToken(uint64_t* token);
  LONG Children(int64_t parent, std::vector<HiveKeyEntry>* out);
  LONG ChildStats(int64_t parent, DWORD* count, DWORD* maxNameLength);
  LONG KeyTime(int64_t id, int64_t* mtime);
  // Removes the key (which must have no subkeys) with its values.
  LONG DeleteKey(int64_t id);
  // Removes everything below id (its values too); id itself too unless keepSelf.
  LONG DeleteSubtree(int64_t id, bool keepSelf);

  // Values. Missing value: ERROR_FILE_NOT_FOUND (the caller tells a deleted key apart).
  // Copies with the query rules: null data gives the size; a buffer too small ERROR_MORE_DATA and the size.
  LONG ReadValue(int64_t key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* cbData);
  LONG GetValue(int64_t key, std::u16string_view name, DWORD* type, std::string* data);
  LONG SetValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data, DWORD cbData);
  LONG DeleteValue(int64_t key, std::u16string_view name);
  // The offset-th value in creation order whose seq is >= from (> from unless inclusive).
  LONG ValueFrom(int64_t key, int64_t from, bool inclusive, DWORD offset, HiveValueEntry* entry);
  LONG HasValue(int64_t key, const std::string& uname, bool* has);
  LONG Values(int64_t key, std::vector<HiveValueEntry>* out);
  LONG ValueStats(int64_t key, DWORD* count, DWORD* maxNameLength, DWORD* maxDataSize);

 private:
  enum Stmt {
    kKeyExists, kFindChild, kInsertKey, kTouchKey, kChildren, kChildStats, kKeyTime, kKeyParent,
    kDeleteKeyRow, kDeleteKeyValues, kReadValue, kUpsertValue, kDeleteValue, kValues, kValueStats,
    kChildFrom, kChildAfter, kValueFrom, kValueAfter, kValueExists, kDataVersion, kReadClass, kWriteClass,
    kChildClassStats, kDeleteClass, kBegin, kBeginImmediate, kCommit, kRollback, kStmtCount
  };
  Hive(std::string path, sqlite3* db, bool readOnly);
  static sqlite3* OpenConnection(const std::string& path, bool readOnly, LONG* status);
  static LONG CreateFile(const std::string& path, bool machine);
  LONG Prepare();
  LONG CreateSchema(bool machine);
  LONG Seed();
  LONG Exec(const char* sql);
  // Runs a prepared statement without bindings (or sql itself before the statements are prepared).
  LONG Run(Stmt which);
  sqlite3_stmt* Use(Stmt which);
  LONG Touch(int64_t id);
  LONG Fail(int rc);

  std::string path_;
  sqlite3* db_;
  bool readOnly_;
  uint64_t serial_;
  std::recursive_mutex mutex_;
  bool heldOpen_ = false;
  sqlite3_stmt* stmts_[kStmtCount] = {};
};

// Current time in FILETIME units (100 ns since 1601-01-01).
int64_t RegistryNow();
// The upper-cased name as big-endian UTF-16 bytes (the stored match and sort key).
std::string RegistryUpperKey(std::u16string_view name);
