// The back ends a storage-core test runs against: the embedded SQLite store, and a store on the program's private
// PostgreSQL server (a fresh schema of a fresh account per store).
#pragma once

#include "PgTestSupport.h"
#include "Store.h"

#include <Base/Utf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

enum class StoreBackend { Sqlite, Postgres };

inline std::string StoreBackendName(const ::testing::TestParamInfo<StoreBackend>& info) {
  return info.param == StoreBackend::Sqlite ? "Sqlite" : "Postgres";
}

// Opens (creating) a store on the back end: SQLite at sqlitePath, PostgreSQL in a new schema.
inline HRESULT OpenTestStore(StoreBackend backend, const std::string& sqlitePath, std::shared_ptr<Store>* out) {
  if (backend == StoreBackend::Sqlite) return Store::Open(sqlitePath, true, out);
  const PgTestAccount account = PgTestAccount::Make();
  return Store::OpenServer(account.Account(), Utf8ToWide(PgUniqueName("store")), true, out);
}

// One data store on the back end that several Stores open, as several clients (processes, vault servers) would:
// the first Open creates it.
class TestStorePlace {
 public:
  TestStorePlace(StoreBackend backend, std::string sqlitePath)
      : backend_(backend), sqlitePath_(std::move(sqlitePath)) {
    if (backend_ == StoreBackend::Postgres) account_ = PgTestAccount::Make(), schema_ = PgUniqueName("store");
  }
  HRESULT Open(std::shared_ptr<Store>* out) const {
    if (backend_ == StoreBackend::Sqlite) return Store::Open(sqlitePath_, true, out);
    return Store::OpenServer(account_.Account(), Utf8ToWide(schema_), true, out);
  }
  // Where the store is: the SQLite file, or the server schema's name (the account's own server).
  const std::string& SqlitePath() const { return sqlitePath_; }
  const std::string& Schema() const { return schema_; }
  // The store as the crash helper's <db> argument (the account's password goes to it in its environment).
  std::string HelperArgument() const {
    if (backend_ == StoreBackend::Sqlite) return sqlitePath_;
    setenv("CV_ENGINE_HELPER_PASSWORD", account_.password.c_str(), 1);
    const PgAccount a = account_.Account();
    return "pg:" + a.server + "|" + a.database + "|" + a.user + "|" + schema_;
  }

 private:
  StoreBackend backend_;
  std::string sqlitePath_;
  PgTestAccount account_;
  std::string schema_;
};
