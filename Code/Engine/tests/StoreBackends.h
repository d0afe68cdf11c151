// The back ends a storage-core test runs against: the embedded SQLite store, and a store on the program's private
// PostgreSQL server (a fresh schema of a fresh account per store).
#pragma once

#include "PgTestSupport.h"
#include "Store.h"

#include <Base/Utf.h>
#include <gtest/gtest.h>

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
