// Reads at an old moment, with 10, 1,000 and 100,000 versions of a value and of a link written after it on the
// embedded store, and 10, 1,000 and 30,000 on a server store: of that one value (ReadAttributeAt), of all the
// item's values (ListAttributes; the item has one more, never changed), and of the item's links to its children
// (FindLinksAt; one more, never changed, under another role). A read at a moment finds the version valid then
// through the indexes of ended versions (attributes by item, name, level and end; links by an end, role, the other
// end, link object, level and end), so its time must not grow with the versions written since: each benchmark
// reports "x_10", its time per read as a multiple of the same back end's and kind's time with 10 newer versions
// (measured before it in the same run). The histories are written straight into the engine's tables, as commits
// would have left them: each version ends where the next begins, the last is current. On the embedded store one
// statement per value writes them all (a commit per version would take hours at 100,000 versions); on a server
// store each version is a server transaction that ends one row and adds the next, as a commit does, so that the
// tables hold the dead row versions such commits leave until the next vacuum (WritePgHistory). There each kind of
// read reads items of its own, and its first pass over them (the first reads after the versions were written, before
// any read has met them; its statements made by a read of another item) is reported apart: first_read_us, and
// x_10_first as x_10 is for the mean.
// The same reads of all values and of the links at the present moment ("now"). The embedded store seeks past each
// name's (role's) ended versions to its current ones in the table's key (the end's index), the server store reads
// them from its indexes of current versions alone, so neither's time may grow with the versions either.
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
#include <tuple>
#include <vector>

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

// Per item (each of the items with Set._C), a link to a child (role) changed `newer` times, its word the
// version's number, and one to another child (role2) never changed. SQL values in the back end's form: the IDs, an
// ID of zeros; versions: what makes the table `numbers` of 0..newer (column n).
std::string LinksSql(int64_t newer, const std::string& child, const std::string& role, const std::string& child2,
                     const std::string& role2, const std::string& zero, const std::string& with,
                     const std::string& numbers) {
  const std::string columns = "INSERT INTO links(parent, child, lobj, role, level, created, deleted, cctx, dctx, word, "
                              "reserved, kind, vfrom, vto) ";
  return with + " " + columns + "SELECT a.item, " + child + ", " + zero + ", " + role + ", " + zero + ", a.vfrom, 0, " +
         zero + ", " + zero + ", n, 0, 0, a.vfrom + n * " + PgRows::NumberParam(kStep) + ", CASE WHEN n = " +
         std::to_string(newer) + " THEN 1e9 ELSE a.vfrom + (n + 1) * " + PgRows::NumberParam(kStep) + " END FROM attrs a, " +
         numbers + " WHERE a.namekey = 'SET._C'; " + columns + "SELECT item, " + child2 + ", " + zero + ", " + role2 +
         ", " + zero + ", vfrom, 0, " + zero + ", " + zero + ", 7, 0, 0, vfrom, 1e9 FROM attrs WHERE namekey = 'SET._C'";
}

bool WriteSqliteHistory(const std::string& path, int64_t newer, Moment base) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* item = nullptr;
  sqlite3_stmt* versions = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?1, zeroblob(16), 0, 0, ?2, ?2, 1e9)", -1, &item,
                                nullptr) == SQLITE_OK;
  sqlite3_stmt* constant = nullptr;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO attrs(item, namekey, name, level, mode, vt, val, vfrom, vto) "
                                "VALUES(?1, 'SET._C', 'Set._C', x'', 0, 3, 7, ?2, 1e9)",
                                -1, &constant, nullptr) == SQLITE_OK;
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
    sqlite3_bind_blob(constant, 1, &id, sizeof id, SQLITE_TRANSIENT);
    sqlite3_bind_double(constant, 2, base);
    ok = ok && sqlite3_step(constant) == SQLITE_DONE;
    sqlite3_reset(constant);
    sqlite3_bind_blob(versions, 1, &id, sizeof id, SQLITE_TRANSIENT);
    sqlite3_bind_double(versions, 2, base);
    sqlite3_bind_double(versions, 3, kStep);
    sqlite3_bind_int64(versions, 4, newer);
    ok = ok && sqlite3_step(versions) == SQLITE_DONE;
    sqlite3_reset(versions);
  }
  sqlite3_finalize(item);
  sqlite3_finalize(constant);
  sqlite3_finalize(versions);
  auto id = [](const char* first) { return "x'" + std::string(first) + std::string(30, '0') + "'"; };
  const std::string links = LinksSql(newer, id("01"), id("0A"), id("02"), id("0B"), "zeroblob(16)",
                                     "WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < " +
                                         std::to_string(newer) + ")",
                                     "k");
  ok = ok && sqlite3_exec(db, links.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  const std::string last = "UPDATE meta SET value=max(value, " + std::to_string(base + (newer + 1) * kStep) +
                           ") WHERE key='lastmoment'; COMMIT";
  ok = ok && sqlite3_exec(db, last.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// On a server store each version is written as a commit writes it, in a server transaction of its own: the current
// rows ended (an UPDATE, which leaves the server a dead version of each until a vacuum) and the next ones added, for
// the value and the link of every item at once. The rows are found by their place in the table, which the loop keeps,
// as a commit finds them by their keys. The tables are kept from the server's automatic vacuum, so that the reads meet
// every dead version the commits left, as they do between two vacuums. items: how many items (kValues per kind of
// read, so that each kind's first reads meet the versions as the commits left them).
bool WritePgHistory(const std::string& schema, int64_t newer, Moment base, int items) {
  std::unique_ptr<PgConnection> c;
  if (FAILED(PgConnection::Open(BenchPgSuperuser(), &c))) return false;
  bool ok = SUCCEEDED(c->ExecScript("SET search_path TO \"" + schema + "\"; ALTER TABLE attrs SET "
                                    "(autovacuum_enabled = off); ALTER TABLE links SET (autovacuum_enabled = off); "
                                    "BEGIN"));
  for (int i = 0; ok && i < items; ++i) {
    const std::vector<PgParam> params{PgRows::GuidParam(ItemId(i)), PgRows::NumberParam(base)};
    ok = SUCCEEDED(c->Exec("INSERT INTO items VALUES($1, $2::bytea, 0, 0, $3, $3, 1e9)",
                           {params[0], PgRows::GuidParam(GUID{}), params[1]})) &&
         SUCCEEDED(c->Exec("INSERT INTO attrs(item, namekey, name, level, mode, vt, ival, vfrom, vto) "
                           "VALUES($1, 'SET._C', 'Set._C', '\\x', 0, 3, 7, $2, 1e9), "
                           "($1, 'SET._V', 'Set._V', '\\x', 0, 3, 0, $2, 1e9)",
                           params));
  }
  // Per item a link to child 01 over role 0a, its word the version's number, and one to child 02 over role 0b.
  const std::string zero = PgRows::GuidParam(GUID{});
  auto id = [](uint8_t first) {
    GUID g{};
    reinterpret_cast<uint8_t*>(&g)[0] = first;
    return PgRows::GuidParam(g);
  };
  const std::string link = "INSERT INTO links(parent, child, lobj, role, level, created, deleted, cctx, dctx, word, "
                           "reserved, kind, vfrom, vto) SELECT id, $1::bytea, $3::bytea, $2::bytea, $3::bytea, $4, 0, "
                           "$3::bytea, $3::bytea, $5, 0, 0, $6, 1e9 FROM items";
  const std::string first = PgRows::NumberParam(base);
  ok = ok && SUCCEEDED(c->Exec(link, {id(1), id(0x0a), zero, first, "0", first})) &&
       SUCCEEDED(c->Exec(link, {id(2), id(0x0b), zero, first, "7", first})) && SUCCEEDED(c->ExecScript("COMMIT"));
  PgResult value, linked;
  ok = ok && SUCCEEDED(c->Exec("SELECT array_agg(ctid)::text FROM attrs WHERE namekey = 'SET._V'", {}, &value)) &&
       SUCCEEDED(c->Exec("SELECT array_agg(ctid)::text FROM links WHERE role = $1", {id(0x0a)}, &linked));
  for (int64_t k = 1; ok && k <= newer; ++k) {
    const std::string at = PgRows::NumberParam(base + static_cast<double>(k) * kStep), number = std::to_string(k);
    ok = SUCCEEDED(c->ExecScript("BEGIN")) &&
         SUCCEEDED(c->Exec("UPDATE attrs SET vto = $1 WHERE ctid = ANY($2::tid[])", {at, value.Text(0, 0)})) &&
         SUCCEEDED(c->Exec("WITH made AS (INSERT INTO attrs(item, namekey, name, level, mode, vt, ival, vfrom, vto) "
                           "SELECT id, 'SET._V', 'Set._V', '\\x', 0, 3, $1, $2, 1e9 FROM items RETURNING ctid) "
                           "SELECT array_agg(ctid)::text FROM made",
                           {number, at}, &value)) &&
         SUCCEEDED(c->Exec("UPDATE links SET vto = $1 WHERE ctid = ANY($2::tid[])", {at, linked.Text(0, 0)})) &&
         SUCCEEDED(c->Exec("WITH made AS (" + link + " RETURNING ctid) SELECT array_agg(ctid)::text FROM made",
                           {id(1), id(0x0a), zero, first, number, at}, &linked)) &&
         SUCCEEDED(c->ExecScript("COMMIT"));
  }
  ok = ok && SUCCEEDED(c->Exec("UPDATE meta SET moment = greatest(moment, $1::float8) WHERE key='lastmoment'",
                               {PgRows::NumberParam(base + (newer + 1) * kStep)}));
  ok = ok && SUCCEEDED(c->ExecScript("ANALYZE"));
  return ok;
}

enum class Read { kOneValue, kAllValues, kLinks, kAllValuesNow, kLinksNow };
constexpr int kReadKinds = 5;

// The first of the kValues items a kind of read reads: on a server store each kind reads items of its own, and one
// more that its first read of all takes (which prepares its statements), before the first pass is timed.
constexpr int kItemsPerKind = kValues + 1;
int FirstItem(bool server, Read read) { return server ? static_cast<int>(read) * kItemsPerKind : 0; }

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
         WritePgHistory(name, newer, h.base, kReadKinds * kItemsPerKind);
  } else {
    const std::string path = root.path() + "/" + name + ".db";
    ok = SUCCEEDED(Store::Open(path, true, &h.store)) && WriteSqliteHistory(path, newer, h.base);
  }
  if (ok) h.store->Begin(nullptr, {}, &h.txn);
  return h;
}


// A read of the one value, of all the item's values or of its links, at the moment (or now): whether it found
// version `version` (and the other).
bool ReadsVersion(StoreTransaction& txn, const GUID& item, Moment moment, Read read, int64_t version) {
  if (read == Read::kLinks || read == Read::kLinksNow) {
    StoreLinkFilter children;
    children.parent = item;
    std::vector<StoreLink> links;
    if (txn.FindLinksAt(children, {}, moment, &links) != S_OK || links.size() != 2) return false;
    return (links[0].word == version && links[1].word == 7) || (links[0].word == 7 && links[1].word == version);
  }
  if (read == Read::kOneValue) {
    StoreValue v;
    return txn.ReadAttributeAt(item, u"Set._V", {}, moment, &v) == S_OK && v.i == version;
  }
  std::vector<StoreAttribute> values;
  return txn.ListAttributes(item, {}, moment, &values) == S_OK && values.size() == 2 &&
         values[0].name == u"Set._C" && values[0].value.i == 7 && values[1].value.i == version;
}

// range(0): 0 embedded, 1 server; range(1): versions of each value and link written after the moment read;
// range(2): what is read (Read). On a server store the first pass over the items (the first reads after the
// versions were written, which meet what the commits left in the indexes) is reported apart: first_read_us, and
// x_10_first against the same with 10 newer versions.
void BM_HistoryRead(benchmark::State& state) {
  static std::map<std::pair<bool, int64_t>, double> tenNewer;  // seconds per read with 10 newer versions, per kind
  static std::map<std::tuple<bool, int64_t, int64_t>, double> firstPass;  // seconds per read of the first pass
  const bool server = state.range(0) == 1;
  const int64_t newer = state.range(1);
  const Read read = static_cast<Read>(state.range(2));
  History& h = HistoryOf(server, newer);
  if (!h.txn) {
    state.SkipWithError("the store could not be made");
    return;
  }
  static const char* const kReads[] = {" one value", " all values", " links", " all values now", " links now"};
  state.SetLabel(std::string(server ? "server" : "embedded") + kReads[state.range(2)]);
  const bool now = read == Read::kAllValuesNow || read == Read::kLinksNow;
  const Moment moment = now ? kStoreForever : h.base + kStep / 2;  // version 0 is valid then; now the last
  const int64_t version = now ? newer : 0;
  const int first = FirstItem(server, read);
  bool right = true;
  auto pass = [&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = first; i < first + kValues; ++i) right = ReadsVersion(*h.txn, ItemId(i), moment, read, version) && right;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const std::tuple<bool, int64_t, int64_t> store{server, newer, state.range(2)};
  if (server && !firstPass.count(store)) {
    right = ReadsVersion(*h.txn, ItemId(first + kValues), moment, read, version);
    firstPass[store] = pass() / kValues;
  }
  double seconds = 0;
  for (auto _ : state) seconds += pass();
  if (!right) state.SkipWithError("a read found another version than the one valid then");
  const double perRead = seconds / static_cast<double>(state.iterations() * kValues);
  state.counters["read_us"] = perRead * 1e6;
  const std::pair<bool, int64_t> kind{server, state.range(2)};
  if (newer == 10) tenNewer[kind] = perRead;
  if (tenNewer.count(kind) && tenNewer[kind] > 0) state.counters["x_10"] = perRead / tenNewer[kind];
  if (!server) return;
  state.counters["first_read_us"] = firstPass[store] * 1e6;
  const std::tuple<bool, int64_t, int64_t> ten{server, 10, state.range(2)};
  if (firstPass.count(ten) && firstPass[ten] > 0) state.counters["x_10_first"] = firstPass[store] / firstPass[ten];
}

}  // namespace

BENCHMARK(BM_HistoryRead)->ArgsProduct({{0}, {10, 1000, 100000}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryRead)->ArgsProduct({{1}, {10, 1000, 30000}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);
