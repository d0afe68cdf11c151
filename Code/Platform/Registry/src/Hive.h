// One hive file: a SQLite database (WAL) holding a tree of keys and their values.
//
// Tables: keys(id, parent, name, uname, mtime) with the root as id 1, and vals(key, name, uname, seq, type, data).
// uname is the upper-cased name as big-endian UTF-16 bytes, so byte order is the ordinal order of the upper-cased
// name and equality is the case-insensitive match. seq is the creation sequence within a key: rewriting a value
// keeps it, deleting and re-creating takes a new one at the end. Key ids are never reused, so a handle whose key
// was deleted keeps seeing ERROR_KEY_DELETED.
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
};

struct HiveValueEntry {
  std::u16string name;
  DWORD type = 0;
  std::string data;
};

class Hive {
 public:
  static constexpr int64_t kRootId = 1;

  // Opens (creating and, for a machine hive, seeding) the file. A file the process may not write opens
  // read-only. Null with *status set on failure.
  static std::shared_ptr<Hive> Open(const std::string& path, bool machine, LONG* status);
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  const std::string& path() const { return path_; }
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
  LONG ChildAt(int64_t parent, DWORD index, HiveKeyEntry* entry);  // ERROR_NO_MORE_ITEMS past the end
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
  LONG ValueAt(int64_t key, DWORD index, HiveValueEntry* entry);  // ERROR_NO_MORE_ITEMS past the end
  LONG Values(int64_t key, std::vector<HiveValueEntry>* out);
  LONG ValueStats(int64_t key, DWORD* count, DWORD* maxNameLength, DWORD* maxDataSize);

 private:
  enum Stmt {
    kKeyExists, kFindChild, kInsertKey, kTouchKey, kChildAt, kChildren, kChildStats, kKeyTime, kKeyParent,
    kDeleteKeyRow, kDeleteKeyValues, kReadValue, kUpsertValue, kDeleteValue, kValueAt, kValues, kValueStats,
    kBegin, kBeginImmediate, kCommit, kRollback, kStmtCount
  };
  Hive(std::string path, sqlite3* db, bool readOnly);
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
  std::recursive_mutex mutex_;
  bool heldOpen_ = false;
  sqlite3_stmt* stmts_[kStmtCount] = {};
};

// Current time in FILETIME units (100 ns since 1601-01-01).
int64_t RegistryNow();
// The upper-cased name as big-endian UTF-16 bytes (the stored match and sort key).
std::string RegistryUpperKey(std::u16string_view name);
