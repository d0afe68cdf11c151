// Changing existing values on a server store against plain libpq doing the same rows in the same run: a store of N
// items with one integer attribute each (made through the engine), then one transaction that gives every item a
// new value, written through the storage core and committed ("engine_write_ms", "engine_commit_ms"). The equal-work
// baseline is plain libpq changing the same rows as the engine's row versions require, in one transaction on the
// same tables: one UPDATE that ends the N current versions and one COPY of the N new versions ("libpq_ms").
// "x_libpq" is the engine's write and commit together as a multiple of that baseline. One iteration per size (each
// adds N versions to the table). The second argument is the order the items are written in: 0 the order they were
// made in, 1 the order of their IDs (as the engine's lists and set queries hand them out). Both sides write the
// store's own tables with every index of its schema, on the same server settings (durability off for both,
// PgBench.h); the engine also checks the changed rows against later commits (first committer wins), which the
// baseline does not. "make_s" and "make_statements", for information only (no baseline), are the time and the
// statements the engine took to make the store of N items in one transaction before that.
#include "PgBench.h"
#include "PgConnection.h"
#include "PgRows.h"
#include "Store.h"

#include <Com/AutomationTypes.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

GUID ChangedItem(int64_t n) {
  GUID g{};
  g.Data1 = static_cast<DWORD>(n);
  g.Data2 = 0xCE;
  return g;
}

double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

StoreValue Int(int64_t i) {
  StoreValue v;
  v.vt = VT_I4;
  v.i = i;
  return v;
}

void BM_PgChangeValues(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string schema = "change_" + std::to_string(n) + "_" + std::to_string(state.range(1));
  std::shared_ptr<Store> store;
  if (Store::OpenServer(BenchPgSuperuser(), std::u16string(schema.begin(), schema.end()), true, &store) != S_OK) {
    state.SkipWithError("no server store");
    return;
  }
  const auto making = std::chrono::steady_clock::now();
  const uint64_t sentBefore = PgConnection::StatementsSent();
  {
    std::unique_ptr<StoreTransaction> t;
    store->Begin(nullptr, {}, &t);
    for (int64_t i = 0; i < n; ++i) {
      t->CreateItem(ChangedItem(i), GUID{});
      t->WriteAttribute(ChangedItem(i), u"Set._V", 0, {}, Int(i));
    }
    if (t->Commit() != S_OK) state.SkipWithError("the items were not made");
  }
  const double made = SecondsSince(making);
  const uint64_t makeStatements = PgConnection::StatementsSent() - sentBefore;
  std::unique_ptr<PgConnection> plain;
  PgConnection::Open(BenchPgSuperuser(), &plain);
  plain->ExecScript("SET search_path TO \"" + schema + "\"; ANALYZE");
  std::vector<int64_t> order(n);
  for (int64_t i = 0; i < n; ++i) order[i] = i;
  if (state.range(1) == 1) {
    std::sort(order.begin(), order.end(), [](int64_t a, int64_t b) { return ChangedItem(a) < ChangedItem(b); });
  }
  double write = 0, commit = 0, baseline = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<StoreTransaction> t;
    store->Begin(nullptr, {}, &t);
    for (int64_t i : order) t->WriteAttribute(ChangedItem(i), u"Set._V", 0, {}, Int(i + round * n));
    write += SecondsSince(start);
    start = std::chrono::steady_clock::now();
    if (t->Commit() != S_OK) state.SkipWithError("the commit failed");
    commit += SecondsSince(start);
    // Plain libpq: the same N versions ended and N made, the rows in COPY's text form as the engine sends them.
    start = std::chrono::steady_clock::now();
    const std::string moment = PgRows::NumberParam(StoreNow() + 1);
    plain->ExecScript("BEGIN");
    plain->Exec("UPDATE attrs SET vto=$1 WHERE namekey='SET._V' AND vto=1e9 AND level='\\x'", {moment});
    plain->Copy("COPY attrs (item, namekey, name, level, mode, vt, ival, dval, sval, bval, vfrom, vto) FROM STDIN");
    std::string rows;
    for (int64_t i = 0; i < n; ++i) {
      rows += "\\" + PgRows::GuidParam(ChangedItem(i)) + "\tSET._V\tSet._V\t\\\\x\t0\t3\t" +
              std::to_string(i + round * n + 1) + "\t\\N\t\\N\t\\N\t" + moment + "\t1e9\n";
      if (rows.size() > (8 << 20)) plain->CopyData(rows.data(), rows.size()), rows.clear();
    }
    plain->CopyData(rows.data(), rows.size());
    plain->CopyEnd();
    plain->ExecScript("COMMIT");
    baseline += SecondsSince(start);
  }
  state.counters["engine_write_ms"] = write * 1e3 / state.iterations();
  state.counters["engine_commit_ms"] = commit * 1e3 / state.iterations();
  state.counters["libpq_ms"] = baseline * 1e3 / state.iterations();
  if (baseline > 0) state.counters["x_libpq"] = (write + commit) / baseline;
  state.counters["make_s"] = made;
  state.counters["make_statements"] = static_cast<double>(makeStatements);
}

}  // namespace

BENCHMARK(BM_PgChangeValues)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
