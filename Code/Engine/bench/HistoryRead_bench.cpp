// Reads of attribute values at an old moment, with 10, 1,000 and 100,000 versions of each value written after
// it, on the embedded store and on a server store. A read at a moment finds the version valid then through the
// index of ended versions (item, name, level, end), so its time must not grow with the versions written since:
// each benchmark reports "x_10", its time per read as a multiple of the same back end's time with 10 newer
// versions (measured just before it in the same run). The histories are written straight into the engine's
// tables (one statement per value; a commit per version would take hours at 100,000 versions), as commits would
// have left them: each version ends where the next begins, the last is current.
#include "PgBench.h"
#include "PgRows.h"
#include "Store.h"

#include <Base/StateRoot.h>
#include <Com/AutomationTypes.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kValues = 10;  // values read per iteration, each of an item of its own

GUID ItemId(int n) {
  GUID g{};
  g.Data1 = static_cast<DWORD>(n);
  g.Data2 = 0x415;
  return g;
}

struct History {
  std::shared_ptr<Store> store;
  std::unique_ptr<StoreTransaction> txn;
  Moment base = 0;  // version k of every value is valid over [base + k step, base + (k + 1) step)
};

constexpr Moment kStep = kStoreMomentStep;

bool WriteSqliteHistory(const std::string& path, int64_t newer, Moment base) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* item = nullptr;
  sqlite3_stmt* versions = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?1, zeroblob(16), 0, 0, ?2, ?2, 1e9)", -1, &item,
                                nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(db,
                                "WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < ?4) "
                                "INSERT INTO attrs(item, namekey, name, level, mode, vt, val, vfrom, vto) "
                                "SELECT ?1, 'SET._V', 'Set._V', x'', 0, 3, n, ?2 + n * ?3, "
                                "CASE WHEN n = ?4 THEN 1e9 ELSE ?2 + (n + 1) * ?3 END FROM k",
                                -1, &versions, nullptr) == SQLITE_OK;
  for (int i = 0; ok && i < kValues; ++i) {
    const GUID id = ItemId(i);
    sqlite3_bind_blob(item, 1, &id, sizeof id, SQLITE_TRANSIENT);
    sqlite3_bind_double(item, 2, base);
    ok = sqlite3_step(item) == SQLITE_DONE;
    sqlite3_reset(item);
    sqlite3_bind_blob(versions, 1, &id, sizeof id, SQLITE_TRANSIENT);
    sqlite3_bind_double(versions, 2, base);
    sqlite3_bind_double(versions, 3, kStep);
    sqlite3_bind_int64(versions, 4, newer);
    ok = ok && sqlite3_step(versions) == SQLITE_DONE;
    sqlite3_reset(versions);
  }
  sqlite3_finalize(item);
  sqlite3_finalize(versions);
  const std::string last = "UPDATE meta SET value=max(value, " + std::to_string(base + (newer + 1) * kStep) +
                           ") WHERE key='lastmoment'; COMMIT";
  ok = ok && sqlite3_exec(db, last.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

bool WritePgHistory(const std::string& schema, int64_t newer, Moment base) {
  std::unique_ptr<PgConnection> c;
  if (FAILED(PgConnection::Open(BenchPgSuperuser(), &c))) return false;
  bool ok = SUCCEEDED(c->ExecScript("SET search_path TO \"" + schema + "\"; BEGIN"));
  for (int i = 0; ok && i < kValues; ++i) {
    const std::vector<PgParam> params{PgRows::GuidParam(ItemId(i)), PgRows::NumberParam(base),
                                      PgRows::NumberParam(kStep), std::to_string(newer)};
    ok = SUCCEEDED(c->Exec("INSERT INTO items VALUES($1, $2::bytea, 0, 0, $3, $3, 1e9)",
                           {params[0], PgRows::GuidParam(GUID{}), params[1]})) &&
         SUCCEEDED(c->Exec("INSERT INTO attrs(item, namekey, name, level, mode, vt, ival, vfrom, vto) "
                           "SELECT $1::bytea, 'SET._V', 'Set._V', '\\x'::bytea, 0, 3, k, $2::float8 + k * $3::float8, "
                           "CASE WHEN k = $4::bigint THEN 1e9 ELSE $2::float8 + (k + 1) * $3::float8 END "
                           "FROM generate_series(0, $4::bigint) k",
                           params));
  }
  ok = ok && SUCCEEDED(c->Exec("UPDATE meta SET moment = greatest(moment, $1::float8) WHERE key='lastmoment'",
                               {PgRows::NumberParam(base + (newer + 1) * kStep)}));
  ok = ok && SUCCEEDED(c->ExecScript("COMMIT; ANALYZE"));
  return ok;
}

History& HistoryOf(bool server, int64_t newer) {
  static CvTempStateRoot root;
  static std::map<std::pair<bool, int64_t>, std::unique_ptr<History>> histories;
  auto& slot = histories[{server, newer}];
  if (slot) return *slot;
  slot = std::make_unique<History>();
  History& h = *slot;
  h.base = StoreNow() - 30;
  const std::string name = "history_" + std::to_string(newer);
  bool ok = false;
  if (server) {
    ok = SUCCEEDED(Store::OpenServer(BenchPgSuperuser(), std::u16string(name.begin(), name.end()), true, &h.store)) &&
         WritePgHistory(name, newer, h.base);
  } else {
    const std::string path = root.path() + "/" + name + ".db";
    ok = SUCCEEDED(Store::Open(path, true, &h.store)) && WriteSqliteHistory(path, newer, h.base);
  }
  if (ok) h.store->Begin(nullptr, {}, &h.txn);
  return h;
}

// range(0): 0 embedded, 1 server; range(1): versions of each value written after the moment read.
void BM_HistoryRead(benchmark::State& state) {
  static std::map<bool, double> tenNewer;  // seconds per read with 10 newer versions, per back end
  const bool server = state.range(0) == 1;
  const int64_t newer = state.range(1);
  History& h = HistoryOf(server, newer);
  if (!h.txn) {
    state.SkipWithError("the store could not be made");
    return;
  }
  state.SetLabel(server ? "server" : "embedded");
  const Moment moment = h.base + kStep / 2;  // version 0 is valid then
  bool right = true;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kValues; ++i) {
      StoreValue v;
      right = h.txn->ReadAttributeAt(ItemId(i), u"Set._V", {}, moment, &v) == S_OK && v.i == 0 && right;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (!right) state.SkipWithError("a read at the moment found another version");
  const double perRead = seconds / static_cast<double>(state.iterations() * kValues);
  state.counters["read_us"] = perRead * 1e6;
  if (newer == 10) tenNewer[server] = perRead;
  if (tenNewer.count(server) && tenNewer[server] > 0) state.counters["x_10"] = perRead / tenNewer[server];
}

}  // namespace

BENCHMARK(BM_HistoryRead)->ArgsProduct({{0, 1}, {10, 1000, 100000}})->Unit(benchmark::kMicrosecond);
