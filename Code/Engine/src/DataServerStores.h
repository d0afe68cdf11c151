// DataServerStores: the process-wide table of open databases, so that every data server and transaction of
// this process that uses one database file shares one Store (one SQLite connection), and so that maintenance
// (delete, restore, rename, check) can tell whether a database is open in this process.
//
// The table holds weak references: a database stays open while a data server or a transaction holds its Store.
// A maintenance operation holds its database's key closed from its check to its end (HoldClosed): nobody of this
// process opens it until the hold ends. Thread-safe.
#pragma once

#include <Base/Errors.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Store;

class DataServerStores {
 public:
  // The open Store of path, else Store::Open(path, create). Errors as Store::Open.
  static HRESULT Acquire(const std::string& path, bool create, std::shared_ptr<Store>* out);
  // The open Store known under key (a data store on a server: DataServerSchemas' key), else the one open makes,
  // then known under key.
  static HRESULT AcquireWith(const std::string& key, const std::function<HRESULT(std::shared_ptr<Store>*)>& open,
                             std::shared_ptr<Store>* out);
  // True when the database at path is open, or held closed, in this process.
  static bool IsOpen(const std::string& path);

  // Ends its hold when destroyed.
  class ClosedHold {
   public:
    explicit ClosedHold(std::string key) : key_(std::move(key)) {}
    ~ClosedHold();
    const std::string& Key() const { return key_; }
    ClosedHold(const ClosedHold&) = delete;
    ClosedHold& operator=(const ClosedHold&) = delete;

   private:
    std::string key_;
  };
  // Keeps the database known under key closed while *hold lives: Acquire and AcquireWith of it give
  // KSCI_E_DB_LOCKED. Checked and taken in one step: KSCI_E_DB_LOCKED (and *hold null) when
  // the database is open or held already.
  static HRESULT HoldClosed(const std::string& key, std::unique_ptr<ClosedHold>* hold);
  // The holds of one operation that keeps several databases closed (a rename: the old name and the new).
  using ClosedHolds = std::vector<std::unique_ptr<ClosedHold>>;
  // HoldClosed(key) added to *holds, unless one of them holds key already (then S_OK).
  static HRESULT HoldClosedToo(const std::string& key, ClosedHolds* holds);
};
