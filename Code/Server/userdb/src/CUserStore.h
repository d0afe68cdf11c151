// The provider's own database: what the machine's accounts do not carry, one row per account (locked flag, e-mail
// address, recipient data, to-do list, work-list name). An SQLite file; values always go in as bound parameters.
// Not thread-safe by itself: the directory that owns it serialises the calls.
#pragma once

#include <Base/Types.h>

#include <memory>
#include <string>

struct sqlite3;

struct UserRecord {
  bool locked = false;
  std::u16string email;
  std::u16string recipient;
  std::u16string toDoList;
  std::u16string workListName;  // empty: the account name
};

class CUserStore {
 public:
  ~CUserStore();

  // Opens (creating when missing) the database file at path and its table. A failure comes back with an error
  // object naming the file.
  static HRESULT Open(const std::string& path, std::unique_ptr<CUserStore>* store);

  // The account's row; an account without one has the defaults.
  HRESULT Read(const std::u16string& account, UserRecord* record);
  HRESULT Write(const std::u16string& account, const UserRecord& record);

 private:
  explicit CUserStore(sqlite3* db) : db_(db) {}
  HRESULT Failure(const char16_t* what);

  sqlite3* db_ = nullptr;
};
