// Small commits from several writers at once: each writer thread commits units of work, one durable commit each,
// for a window, against plain SQLite doing the same rows with the same durability in the same run. A unit is what
// the object layer stores for one new document filed in a folder: the document's item and its version item, the
// version link, two text attributes of the document (its display name and its last context), and the link from
// the writer's own folder (made before the window). Each side works on a database of its own, made by the engine
// (the same tables and indexes); plain SQLite writes the same rows with plain INSERTs, each writer on a connection
// of its own with the pragmas of the engine's writing connection (WAL, synchronous FULL), one BEGIN IMMEDIATE ...
// COMMIT per unit, waiting for the other writers through the busy timeout. The engine besides keeps each unit in
// its change set until the commit, stamps it and checks it against the committed rows.
//
// BM_SmallCommitPair/writers:N runs both sides in turns (which one first alternates), each for a window of
// kWindow after its writers are ready; counters: engine_per_s and plain_per_s (units committed per second),
// x_sqlite (the engine's time per unit over plain SQLite's), failed (units of either side that failed).
//
// BM_PgSmallCommitPair/writers:N does the same on a server store (the writers' threads share one Store, as a vault
// server's sessions do) against plain libpq (a connection per writer, the same rows with plain INSERTs in one
// BEGIN ... COMMIT per unit). Unlike the other server benchmarks (PgBench.h), it runs with the cluster's flushes
// on (fsync, synchronous commits), for both sides, since what it measures is how commits share them; the
// settings go back when it ends. Counters as above with x_libpq for x_sqlite, and x_one_writer: the engine's
// units per second over its rate with one writer (measured before it in the same run).
#include "PgBench.h"
#include "PgRows.h"
#include "Store.h"

#include <Base/StateRoot.h>
#include <Com/AutomationTypes.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWindow = std::chrono::seconds(3);
const GUID kDocumentClass = {0x5EC71082, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kVersionClass = {0x5EC71082, 0x0002, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kFolderClass = {0x5EC71082, 0x0003, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kVersionRole = {0x5EC71082, 0x0004, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kFolderRole = {0x5EC71082, 0x0005, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
const char16_t kDisplayName[] = u"Set._DISPLAYNAME";
const char16_t kDisplayKey[] = u"SET._DISPLAYNAME";
const char16_t kLastContext[] = u"__LAST_CONTEXT";
const char16_t kLastContextKey[] = u"__LAST_CONTEXT";
const char16_t kContextText[] = u"{0BE4C100-0005-0002-B37E-000000000001}";

std::string FreshPath(const char* stem) {
  static CvTempStateRoot root;
  static int n = 0;
  return root.path() + "/" + stem + std::to_string(++n) + ".db";
}

void RemoveFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

// Distinct IDs per writer and unit: bytes 0-3 the unit, 4-5 the writer, 6-7 what it is.
GUID UnitId(int writer, uint32_t unit, uint16_t kind) {
  GUID g{};
  g.Data1 = unit;
  g.Data2 = static_cast<uint16_t>(writer);
  g.Data3 = kind;
  return g;
}

StoreValue Text(const std::u16string& text) {
  StoreValue v;
  v.vt = VT_BSTR;
  v.s = text;
  return v;
}

// What one side achieved in its window.
struct Window {
  long units = 0;
  long failed = 0;
  double seconds = 0;
};

// Runs writers threads: each runs setup(writer) once, then, when all are ready, unit(writer, n) for n = 0, 1, ...
// until the window ends; units that answered true count.
Window RunWriters(int writers, const std::function<bool(int)>& setup,
                  const std::function<bool(int, uint32_t)>& unit) {
  std::barrier ready(writers + 1);
  std::atomic<bool> stop{false};
  std::atomic<long> units{0}, failed{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      const bool prepared = setup(w);
      ready.arrive_and_wait();
      for (uint32_t n = 0; prepared && !stop.load(std::memory_order_relaxed); ++n) {
        (unit(w, n) ? units : failed).fetch_add(1, std::memory_order_relaxed);
      }
      if (!prepared) failed.fetch_add(1);
    });
  }
  ready.arrive_and_wait();
  const auto start = Clock::now();
  std::this_thread::sleep_for(kWindow);
  stop = true;
  for (auto& t : threads) t.join();
  return {units.load(), failed.load(), std::chrono::duration<double>(Clock::now() - start).count()};
}

// ---- the engine ------------------------------------------------------------------------------------------

// The engine's side on a store of its own: an embedded one, or a server store in a fresh schema.
Window EngineWindow(int writers, bool server = false) {
  static int schemas = 0;
  const std::string path = FreshPath("engine");
  const std::string schema = "small_commit_" + std::to_string(++schemas);
  Window window;
  {
    std::shared_ptr<Store> store;
    if (FAILED(server ? Store::OpenServer(BenchPgSuperuser(), std::u16string(schema.begin(), schema.end()), true, &store)
                      : Store::Open(path, true, &store)))
      std::abort();
    auto setup = [&](int w) {
      std::unique_ptr<StoreTransaction> t;
      return SUCCEEDED(store->Begin(nullptr, {}, &t)) && SUCCEEDED(t->CreateItem(UnitId(w, 0, 9), kFolderClass)) &&
             SUCCEEDED(t->Commit());
    };
    auto unit = [&](int w, uint32_t n) {
      const GUID document = UnitId(w, n, 1), version = UnitId(w, n, 2);
      std::unique_ptr<StoreTransaction> t;
      HRESULT hr = store->Begin(nullptr, {}, &t);
      if (SUCCEEDED(hr)) hr = t->CreateItem(document, kDocumentClass);
      if (SUCCEEDED(hr)) hr = t->CreateItem(version, kVersionClass);
      if (SUCCEEDED(hr)) hr = t->AddLink({document, version, GUID{}, kVersionRole}, 0xFFFF, 7, {});
      const StoreValue name = Text(u"Document " + std::u16string(1, static_cast<char16_t>(u'A' + n % 26)));
      if (SUCCEEDED(hr)) hr = t->WriteAttribute(document, kDisplayName, 1, {}, name);
      if (SUCCEEDED(hr)) hr = t->WriteAttribute(document, kLastContext, 1, {}, Text(kContextText));
      if (SUCCEEDED(hr)) hr = t->AddLink({UnitId(w, 0, 9), document, GUID{}, kFolderRole}, 0xFFFF, 7, {});
      if (SUCCEEDED(hr)) hr = t->Commit();
      return SUCCEEDED(hr);
    };
    window = RunWriters(writers, setup, unit);
  }
  RemoveFiles(path);
  return window;
}

// ---- plain SQLite ----------------------------------------------------------------------------------------

// One writer's connection with its statements.
struct PlainWriter {
  sqlite3* db = nullptr;
  sqlite3_stmt *item = nullptr, *attr = nullptr, *link = nullptr;
  ~PlainWriter() {
    sqlite3_finalize(item), sqlite3_finalize(attr), sqlite3_finalize(link);
    sqlite3_close(db);
  }
};

constexpr double kPlainMoment = 46000.5;

void PlainItem(PlainWriter& p, const GUID& id, const GUID& cls) {
  sqlite3_bind_blob(p.item, 1, &id, 16, SQLITE_TRANSIENT);
  sqlite3_bind_blob(p.item, 2, &cls, 16, SQLITE_TRANSIENT);
  sqlite3_bind_double(p.item, 3, kPlainMoment);
  sqlite3_step(p.item), sqlite3_reset(p.item);
}

void PlainLink(PlainWriter& p, const GUID& parent, const GUID& child, const GUID& role) {
  const GUID none{};
  sqlite3_bind_blob(p.link, 1, &parent, 16, SQLITE_TRANSIENT);
  sqlite3_bind_blob(p.link, 2, &child, 16, SQLITE_TRANSIENT);
  sqlite3_bind_blob(p.link, 3, &none, 16, SQLITE_TRANSIENT);
  sqlite3_bind_blob(p.link, 4, &role, 16, SQLITE_TRANSIENT);
  sqlite3_bind_double(p.link, 5, kPlainMoment);
  sqlite3_step(p.link), sqlite3_reset(p.link);
}

void PlainText(PlainWriter& p, const GUID& id, const char16_t* key, const char16_t* name, const std::u16string& text) {
  sqlite3_bind_blob(p.attr, 1, &id, 16, SQLITE_TRANSIENT);
  sqlite3_bind_text16(p.attr, 2, key, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text16(p.attr, 3, name, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text16(p.attr, 4, text.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_double(p.attr, 5, kPlainMoment);
  sqlite3_step(p.attr), sqlite3_reset(p.attr);
}

bool PlainCommit(PlainWriter& p, const std::function<void()>& rows) {
  if (sqlite3_exec(p.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  rows();
  if (sqlite3_exec(p.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  sqlite3_exec(p.db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

Window PlainWindow(int writers) {
  const std::string path = FreshPath("plain");
  {
    std::shared_ptr<Store> made;
    if (FAILED(Store::Open(path, true, &made))) std::abort();
  }
  std::vector<std::unique_ptr<PlainWriter>> connections;
  for (int w = 0; w < writers; ++w) {
    auto p = std::make_unique<PlainWriter>();
    sqlite3_open(path.c_str(), &p->db);
    sqlite3_busy_timeout(p->db, 10000);
    sqlite3_exec(p->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-65536;"
                 "PRAGMA mmap_size=1073741824;", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(p->db, "INSERT INTO items VALUES(?1, ?2, 0, 0, ?3, ?3, 1e9)", -1, &p->item, nullptr);
    sqlite3_prepare_v2(p->db, "INSERT INTO attrs VALUES(?1, ?2, ?3, x'', 1, 8, ?4, ?5, 1e9)", -1, &p->attr, nullptr);
    sqlite3_prepare_v2(p->db, "INSERT INTO links VALUES(?1, ?2, ?3, ?4, ?3, ?5, 0, ?3, ?3, 65535, 0, 7, ?5, 1e9)", -1,
                       &p->link, nullptr);
    connections.push_back(std::move(p));
  }
  auto setup = [&](int w) {
    return PlainCommit(*connections[w], [&] { PlainItem(*connections[w], UnitId(w, 0, 9), kFolderClass); });
  };
  auto unit = [&](int w, uint32_t n) {
    PlainWriter& p = *connections[w];
    const GUID document = UnitId(w, n, 1), version = UnitId(w, n, 2);
    return PlainCommit(p, [&] {
      PlainItem(p, document, kDocumentClass);
      PlainItem(p, version, kVersionClass);
      PlainLink(p, document, version, kVersionRole);
      PlainText(p, document, kDisplayKey, kDisplayName,
                u"Document " + std::u16string(1, static_cast<char16_t>(u'A' + n % 26)));
      PlainText(p, document, kLastContextKey, kLastContext, kContextText);
      PlainLink(p, UnitId(w, 0, 9), document, kFolderRole);
    });
  };
  const Window window = RunWriters(writers, setup, unit);
  connections.clear();
  RemoveFiles(path);
  return window;
}

// The engine's windows and the baseline's over the benchmark's rounds, each summed; the two take turns going first.
// Reports both rates, the baseline's as a multiple of the engine's (counter ratio), and the failed units; answers the
// engine's units per second.
double RunPairs(benchmark::State& state, const std::function<Window()>& engineWindow,
                const std::function<Window()>& plainWindow, const char* ratio) {
  auto add = [](Window* to, const Window& w) {
    to->units += w.units, to->failed += w.failed, to->seconds += w.seconds;
  };
  Window engine, plain;
  int turn = 0;
  for (auto _ : state) {
    if (turn++ % 2 == 0) {
      add(&engine, engineWindow());
      add(&plain, plainWindow());
    } else {
      add(&plain, plainWindow());
      add(&engine, engineWindow());
    }
  }
  auto perSecond = [](const Window& w) { return w.seconds > 0 ? w.units / w.seconds : 0; };
  const double enginePerSecond = perSecond(engine), plainPerSecond = perSecond(plain);
  state.counters["engine_per_s"] = enginePerSecond;
  state.counters["plain_per_s"] = plainPerSecond;
  if (enginePerSecond > 0) state.counters[ratio] = plainPerSecond / enginePerSecond;
  state.counters["failed"] = static_cast<double>(engine.failed + plain.failed);
  state.SetItemsProcessed(engine.units);
  return enginePerSecond;
}

void BM_SmallCommitPair(benchmark::State& state) {
  const int writers = static_cast<int>(state.range(0));
  RunPairs(state, [&] { return EngineWindow(writers); }, [&] { return PlainWindow(writers); }, "x_sqlite");
}

// ---- plain libpq -----------------------------------------------------------------------------------------

// The same unit's rows in a server store's tables, one writer's connection.
bool PlainPgCommit(PgConnection& c, int w, uint32_t n) {
  const GUID document = UnitId(w, n, 1), version = UnitId(w, n, 2), none{};
  const std::string moment = PgRows::NumberParam(kPlainMoment);
  auto item = [&](const GUID& id, const GUID& cls) {
    return c.Exec("INSERT INTO items VALUES($1, $2, 0, 0, $3, $3, 1e9)",
                  {PgRows::GuidParam(id), PgRows::GuidParam(cls), moment});
  };
  auto link = [&](const GUID& parent, const GUID& child, const GUID& role) {
    return c.Exec("INSERT INTO links(parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, "
                  "kind, vfrom, vto) VALUES($1, $2, $3, $4, $3, $5, 0, $3, $3, 65535, 0, 7, $5, 1e9)",
                  {PgRows::GuidParam(parent), PgRows::GuidParam(child), PgRows::GuidParam(none),
                   PgRows::GuidParam(role), moment});
  };
  auto text = [&](const char16_t* key, const char16_t* name, const std::u16string& value) {
    return c.Exec("INSERT INTO attrs(item, namekey, name, level, mode, vt, sval, vfrom, vto) "
                  "VALUES($1, $2, $3, '\\x', 1, 8, $4, $5, 1e9)",
                  {PgRows::GuidParam(document), PgRows::TextParam(key), PgRows::TextParam(name),
                   PgRows::TextParam(value), moment});
  };
  HRESULT hr = c.ExecScript("BEGIN");
  if (SUCCEEDED(hr)) hr = item(document, kDocumentClass);
  if (SUCCEEDED(hr)) hr = item(version, kVersionClass);
  if (SUCCEEDED(hr)) hr = link(document, version, kVersionRole);
  if (SUCCEEDED(hr))
    hr = text(kDisplayKey, kDisplayName, u"Document " + std::u16string(1, static_cast<char16_t>(u'A' + n % 26)));
  if (SUCCEEDED(hr)) hr = text(kLastContextKey, kLastContext, kContextText);
  if (SUCCEEDED(hr)) hr = link(UnitId(w, 0, 9), document, kFolderRole);
  if (SUCCEEDED(hr)) hr = c.ExecScript("COMMIT");
  if (FAILED(hr) && c.InTransaction()) c.ExecScript("ROLLBACK");
  return SUCCEEDED(hr);
}

Window PlainPgWindow(int writers) {
  static int schemas = 0;
  const std::string schema = "small_commit_plain_" + std::to_string(++schemas);
  {
    std::shared_ptr<Store> made;
    if (FAILED(Store::OpenServer(BenchPgSuperuser(), std::u16string(schema.begin(), schema.end()), true, &made)))
      std::abort();
  }
  std::vector<std::unique_ptr<PgConnection>> connections(writers);
  for (auto& c : connections) {
    if (FAILED(PgConnection::Open(BenchPgSuperuser(), &c)) ||
        FAILED(c->ExecScript("SET search_path TO \"" + schema + "\"; SET synchronous_commit = on")))
      std::abort();
  }
  auto setup = [&](int w) {
    return SUCCEEDED(connections[w]->Exec("INSERT INTO items VALUES($1, $2, 0, 0, 1, 1, 1e9)",
                                          {PgRows::GuidParam(UnitId(w, 0, 9)), PgRows::GuidParam(kFolderClass)}));
  };
  auto unit = [&](int w, uint32_t n) { return PlainPgCommit(*connections[w], w, n); };
  return RunWriters(writers, setup, unit);
}

// The cluster's flushes on while it lives (for every connection: the engine's sessions take the server's
// settings), and back off after.
struct DurableCluster {
  DurableCluster() { Set("SET", " = on"); }
  ~DurableCluster() { Set("RESET", ""); }
  // One statement each: ALTER SYSTEM runs outside any transaction block.
  static void Set(const std::string& verb, const std::string& value) {
    std::unique_ptr<PgConnection> c;
    bool done = SUCCEEDED(PgConnection::Open(BenchPgSuperuser(), &c));
    for (const char* setting : {"fsync", "synchronous_commit"})
      done = done && SUCCEEDED(c->ExecScript("ALTER SYSTEM " + verb + " " + setting + value));
    // The reload reaches every server process before its next statement.
    if (!done || FAILED(c->ExecScript("SELECT pg_reload_conf()"))) std::abort();
  }
};

void BM_PgSmallCommitPair(benchmark::State& state) {
  static double oneWriter = 0;  // the engine's units per second with one writer
  const int writers = static_cast<int>(state.range(0));
  DurableCluster durable;
  const double enginePerSecond =
      RunPairs(state, [&] { return EngineWindow(writers, true); }, [&] { return PlainPgWindow(writers); }, "x_libpq");
  if (writers == 1) oneWriter = enginePerSecond;
  if (oneWriter > 0) state.counters["x_one_writer"] = enginePerSecond / oneWriter;
}

BENCHMARK(BM_SmallCommitPair)
    ->ArgName("writers")
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PgSmallCommitPair)
    ->ArgName("writers")
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
