// The storage core against plain SQLite doing the same rows on the same tables in the same run: bulk creation of items with ten
// attributes and one link each in one transaction (with the resident memory it gains), a point read of one
// attribute, and a point read while a large commit runs on another thread. Engine benchmarks report
// "x_sqlite", their time as a multiple of the plain SQLite baseline measured just before them; the paired bulk
// creation times both sides in turns and is the figure to compare. Linking committed
// items shows that a link's lookup does not grow with the store.
#include "Store.h"

#include <Base/StateRoot.h>
#include <Com/AutomationTypes.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr int kAttributes = 10;
const char16_t* const kNames[kAttributes] = {u"Set._A0", u"Set._A1", u"Set._A2", u"Set._A3", u"Set._A4",
                                             u"Set._A5", u"Set._A6", u"Set._A7", u"Set._A8", u"Set._A9"};
// Link roles of the benchmark's own; the engine gives no role a meaning of its own.
const GUID kRole = {0x5EC71081, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

std::map<std::string, double>& Baselines() {
  static std::map<std::string, double> b;
  return b;
}

GUID ItemId(int64_t n) {
  GUID g{};
  g.Data1 = static_cast<DWORD>(n);
  g.Data2 = 0xBE;
  return g;
}

CvTempStateRoot& Root() {
  static CvTempStateRoot root;
  return root;
}

std::string FreshPath(const char* stem) {
  static int n = 0;
  return Root().path() + "/" + stem + std::to_string(++n) + ".db";
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The resident memory of the process in MB (from /proc/self/statm).
double ResidentMb() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f && std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  if (f) std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// ---- plain SQLite ----------------------------------------------------------------------------------------
// Plain SQLite does the engine's work: its database is made by the engine (the same tables, indexes and
// format), then written and read with plain statements on one connection with the pragmas of the engine's writing
// connection (WAL, full sync, 64 MB page cache, 1 GB memory map), rows as wide as the engine's (every column the
// engine fills, the same keys and levels).
//
// Bulk creation's baseline, exactly: one INSERT per row (an item, ten attribute rows and one link row per item),
// each statement prepared once, all of them in one transaction with one durable commit (WAL, synchronous FULL),
// into every index of the engine's schema; its time ends with the commit (the connection's close, which
// checkpoints, is not counted, nor is the engine's). The engine's commit writes the same rows with the same
// INSERT statements (an item new to the set has no older version to end, so no UPDATE runs) on a connection with
// the same pragmas and one durable commit; both figures are the mean of their runs. What it does not do and the
// engine does: the engine keeps the
// transaction's rows in its change set first and writes them at the commit, and a set past the change set's
// bound (131,072 rows: the runs of 100,000 items and more, not that of 10,000) keeps its memory bounded by moving
// its rows into a temporary database of its own (x_sqlite_memory), so each such row is written twice before it
// reaches the store; the commit also reads the last moment, stamps the new one and checks the set
// against the committed rows (items new to the set need no conflict check).

sqlite3* OpenPlain(const std::string& path) {
  {
    std::shared_ptr<Store> made;
    if (FAILED(Store::Open(path, true, &made))) std::abort();
  }
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-65536;"
               "PRAGMA mmap_size=1073741824;",
               nullptr, nullptr, nullptr);
  return db;
}

// Upper-case name keys, as the engine keys attribute rows.
const char16_t* const kKeys[kAttributes] = {u"SET._A0", u"SET._A1", u"SET._A2", u"SET._A3", u"SET._A4",
                                            u"SET._A5", u"SET._A6", u"SET._A7", u"SET._A8", u"SET._A9"};
constexpr double kPlainMoment = 46000.5;

void FillPlain(sqlite3* db, int64_t count) {
  sqlite3_stmt *item, *attr, *link;
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?1, ?2, 0, 0, ?3, ?3, 1e9)", -1, &item, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO attrs VALUES(?1, ?2, ?3, x'', 0, 3, ?4, ?5, 1e9)", -1, &attr, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO links VALUES(?1, ?2, ?3, ?4, ?3, ?5, 0, ?3, ?3, 65535, 0, 7, ?5, 1e9)", -1,
                     &link, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  const GUID root = ItemId(0), none{};
  auto addItem = [&](const GUID& id, const GUID& cls) {
    sqlite3_bind_blob(item, 1, &id, 16, SQLITE_STATIC);
    sqlite3_bind_blob(item, 2, &cls, 16, SQLITE_STATIC);
    sqlite3_bind_double(item, 3, kPlainMoment);
    sqlite3_step(item), sqlite3_reset(item);
  };
  addItem(root, none);
  for (int64_t n = 1; n <= count; ++n) {
    GUID id = ItemId(n);
    addItem(id, kRole);
    for (int a = 0; a < kAttributes; ++a) {
      sqlite3_bind_blob(attr, 1, &id, 16, SQLITE_STATIC);
      sqlite3_bind_text16(attr, 2, kKeys[a], -1, SQLITE_STATIC);
      sqlite3_bind_text16(attr, 3, kNames[a], -1, SQLITE_STATIC);
      sqlite3_bind_int64(attr, 4, n * 10 + a);
      sqlite3_bind_double(attr, 5, kPlainMoment);
      sqlite3_step(attr), sqlite3_reset(attr);
    }
    sqlite3_bind_blob(link, 1, &root, 16, SQLITE_STATIC);
    sqlite3_bind_blob(link, 2, &id, 16, SQLITE_STATIC);
    sqlite3_bind_blob(link, 3, &none, 16, SQLITE_STATIC);
    sqlite3_bind_blob(link, 4, &kRole, 16, SQLITE_STATIC);
    sqlite3_bind_double(link, 5, kPlainMoment);
    sqlite3_step(link), sqlite3_reset(link);
  }
  Baselines()["growth" + std::to_string(count)] = ResidentMb();
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(item), sqlite3_finalize(attr), sqlite3_finalize(link);
}

// ---- engine ----------------------------------------------------------------------------------------------

void FillEngine(Store& store, int64_t count) {
  std::unique_ptr<StoreTransaction> t;
  store.Begin(nullptr, {}, &t);
  const GUID root = ItemId(0);
  t->CreateItem(root, GUID{});
  StoreValue v;
  v.vt = VT_I4;
  for (int64_t n = 1; n <= count; ++n) {
    const GUID id = ItemId(n);
    t->CreateItem(id, kRole);
    for (int a = 0; a < kAttributes; ++a) {
      v.i = n * 10 + a;
      t->WriteAttribute(id, kNames[a], 0, {}, v);
    }
    t->AddLink({root, id, GUID{}, kRole}, 0xFFFF, 7, {});
  }
  Baselines()["engine_growth" + std::to_string(count)] = ResidentMb();
  if (FAILED(t->Commit())) std::abort();
}

void BM_BulkCreate_Sqlite(benchmark::State& state) {
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = OpenPlain(FreshPath("plain"));
    const double before = ResidentMb();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    FillPlain(db, state.range(0));
    Baselines()["growth" + std::to_string(state.range(0))] -= before;
    state.counters["growth_mb"] = Baselines()["growth" + std::to_string(state.range(0))];
    total += Seconds(start);
    // The mean of the runs, as the engine's figure is.
    Baselines()["bulk" + std::to_string(state.range(0))] = total / ++runs;
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BulkCreate_Engine(benchmark::State& state) {
  double total = 0, growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<Store> store;
    Store::Open(FreshPath("engine"), true, &store);
    const double before = ResidentMb();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    FillEngine(*store, state.range(0));
    total += Seconds(start);
    growth = std::max(growth, Baselines()["engine_growth" + std::to_string(state.range(0))] - before);
  }
  // Resident memory gained up to the commit (the change set), and as a multiple of plain SQLite's gain.
  state.counters["growth_mb"] = growth;
  const double plainGrowth = Baselines()["growth" + std::to_string(state.range(0))];
  if (plainGrowth > 0) state.counters["x_sqlite_memory"] = growth / plainGrowth;
  state.SetItemsProcessed(state.iterations() * state.range(0));
  double baseline = Baselines()["bulk" + std::to_string(state.range(0))];
  if (baseline > 0) state.counters["x_sqlite"] = total / state.iterations() / baseline;
}

// Both bulk creations of one size in turns, each timed from an empty store made by the engine to its durable
// commit, so that both meet the same load: two benchmarks run one after the other may each meet another load, and
// their ratio then moves with it. Their mean times ("engine_ms", "plain_ms") and the ratio ("x_sqlite"); the turns
// alternate which side runs first. The work of each side is the one stated above (FillEngine, FillPlain).
void BM_BulkCreatePair(benchmark::State& state) {
  const int64_t count = state.range(0);
  double engineSeconds = 0, plainSeconds = 0;
  auto removeFiles = [](const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  };
  auto timePlain = [&] {
    const std::string path = FreshPath("pairplain");
    sqlite3* db = OpenPlain(path);
    const auto start = std::chrono::steady_clock::now();
    FillPlain(db, count);
    plainSeconds += Seconds(start);
    sqlite3_close(db);
    removeFiles(path);
  };
  auto timeEngine = [&] {
    const std::string path = FreshPath("pairengine");
    {
      std::shared_ptr<Store> store;
      if (FAILED(Store::Open(path, true, &store))) std::abort();
      const auto start = std::chrono::steady_clock::now();
      FillEngine(*store, count);
      engineSeconds += Seconds(start);
    }
    removeFiles(path);
  };
  int64_t turn = 0;
  for (auto _ : state) {
    if (turn++ % 2 == 0) {
      timeEngine();
      timePlain();
    } else {
      timePlain();
      timeEngine();
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engineSeconds / runs * 1e3;
  state.counters["plain_ms"] = plainSeconds / runs * 1e3;
  if (plainSeconds > 0) state.counters["x_sqlite"] = engineSeconds / plainSeconds;
  state.SetItemsProcessed(state.iterations() * count);
}

// Linking items that are already committed to a parent that already has many committed links, in one
// transaction: every AddLink looks the link up among the committed rows, so the rate must not fall as the
// store grows.
void BM_LinkCommitted_Engine(benchmark::State& state) {
  const GUID other = {0x5EC71080, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<Store> store;
    Store::Open(FreshPath("enginelink"), true, &store);
    FillEngine(*store, state.range(0));
    state.ResumeTiming();
    std::unique_ptr<StoreTransaction> t;
    store->Begin(nullptr, {}, &t);
    for (int64_t n = 1; n <= state.range(0); ++n) {
      if (FAILED(t->AddLink({ItemId(0), ItemId(n), GUID{}, other}, 0, 2, {}))) std::abort();
    }
    if (FAILED(t->Commit())) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int64_t kReadItems = 10000;

void BM_PointRead_Sqlite(benchmark::State& state) {
  static sqlite3* db = [] {
    sqlite3* d = OpenPlain(FreshPath("plainread"));
    FillPlain(d, kReadItems);
    return d;
  }();
  sqlite3_stmt* st;
  // The engine's read of one attribute's rows (every level, the version valid now).
  sqlite3_prepare_v2(db,
                     "SELECT name, level, mode, vt, val, vfrom FROM attrs WHERE item=?1 AND namekey=?2 AND vto>?3 AND "
                     "vfrom<=?3",
                     -1, &st, nullptr);
  std::mt19937 rng(1);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    GUID id = ItemId(1 + rng() % kReadItems);
    sqlite3_bind_blob(st, 1, &id, 16, SQLITE_STATIC);
    sqlite3_bind_text16(st, 2, kKeys[3], -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 3, kStoreForever - 1);
    if (sqlite3_step(st) != SQLITE_ROW) std::abort();
    benchmark::DoNotOptimize(sqlite3_column_int64(st, 4));
    sqlite3_reset(st);
  }
  Baselines()["read"] = Seconds(start) / state.iterations();
  sqlite3_finalize(st);
}

void BM_PointRead_Engine(benchmark::State& state) {
  static std::shared_ptr<Store> store = [] {
    std::shared_ptr<Store> s;
    Store::Open(FreshPath("engineread"), true, &s);
    FillEngine(*s, kReadItems);
    return s;
  }();
  std::unique_ptr<StoreTransaction> t;
  store->Begin(nullptr, {}, &t);
  std::mt19937 rng(1);
  StoreValue v;
  const std::u16string name = kNames[3];
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (t->ReadAttribute(ItemId(1 + rng() % kReadItems), name, {}, &v) != S_OK) std::abort();
    benchmark::DoNotOptimize(v.i);
  }
  double each = Seconds(start) / state.iterations();
  if (Baselines()["read"] > 0) state.counters["x_sqlite"] = each / Baselines()["read"];
}

// A point read on one Store while another thread of the process commits a large transaction on it: the
// mean read time during the commit, as a multiple of the plain SQLite point read ("x_sqlite") and of the same
// engine read with no commit running ("x_idle"), and how many reads the commit's span allowed.
void BM_ReadDuringCommit_Engine(benchmark::State& state) {
  std::shared_ptr<Store> store;
  Store::Open(FreshPath("duringcommit"), true, &store);
  FillEngine(*store, kReadItems);
  std::mt19937 rng(1);
  StoreValue v;
  const std::u16string name = kNames[3];
  auto readMean = [&](const std::function<bool()>& goOn) {
    std::unique_ptr<StoreTransaction> t;
    store->Begin(nullptr, {}, &t);
    int64_t reads = 0;
    auto start = std::chrono::steady_clock::now();
    do {
      if (t->ReadAttribute(ItemId(1 + rng() % kReadItems), name, {}, &v) != S_OK) std::abort();
      ++reads;
    } while (goOn());
    return std::make_pair(Seconds(start) / reads, reads);
  };
  int left = 2000;
  const double idle = readMean([&] { return --left > 0; }).first;
  double during = 0;
  int64_t reads = 0;
  for (auto _ : state) {
    std::unique_ptr<StoreTransaction> big;
    store->Begin(nullptr, {}, &big);
    StoreValue x;
    x.vt = VT_I4;
    for (int64_t n = 0; n < state.range(0); ++n) {
      const GUID id = ItemId(1000000 + n);
      big->CreateItem(id, kRole);
      x.i = n;
      big->WriteAttribute(id, kNames[0], 0, {}, x);
    }
    std::atomic<bool> committing{true};
    std::thread committer([&] {
      if (FAILED(big->Commit())) std::abort();
      committing = false;
    });
    auto [mean, count] = readMean([&] { return committing.load(); });
    committer.join();
    during += mean;
    reads += count;
    state.PauseTiming();
    std::unique_ptr<StoreTransaction> purge;
    store->Begin(nullptr, {}, &purge);
    for (int64_t n = 0; n < state.range(0); ++n) purge->PurgeItem(ItemId(1000000 + n));
    purge->Commit();
    state.ResumeTiming();
  }
  during /= state.iterations();
  state.counters["read_us"] = during * 1e6;
  state.counters["reads_during_commit"] = static_cast<double>(reads) / state.iterations();
  state.counters["x_idle"] = during / idle;
  if (Baselines()["read"] > 0) state.counters["x_sqlite"] = during / Baselines()["read"];
}

BENCHMARK(BM_BulkCreate_Sqlite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BulkCreate_Engine)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BulkCreatePair)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_BulkCreatePair)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(4);
// A million items in one transaction, once each: the change set spills, so its memory must stay near SQLite's.
// Memory is best read from a run of this size alone (--benchmark_filter=BulkCreate.*/1000000): memory freed by
// the smaller runs is reused and hides growth.
BENCHMARK(BM_BulkCreate_Sqlite)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BulkCreate_Engine)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LinkCommitted_Engine)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PointRead_Sqlite);
BENCHMARK(BM_PointRead_Engine);
BENCHMARK(BM_ReadDuringCommit_Engine)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
