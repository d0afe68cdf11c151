// The server back end's rows against plain libpq doing the same rows in the same run, on a private PostgreSQL
// server (a temporary cluster on a Unix socket, as the tests use): bulk creation of items with ten attributes in
// one commit, and a point lookup of one attribute among N items. The PgRows benchmarks report "x_libpq", their time
// as a multiple of the plain libpq baseline measured just before them.
//
// The baselines' work: a schema made by the store's own schema script (the same tables and every index), rows as
// wide as the engine's, the same server settings (durability off for both, PgBench.h). Bulk creation: one
// transaction, one COPY per table in COPY's text form in parts of at most 8 MB, as the engine's commit sends new
// rows; the engine also stamps the commit's moment. Point lookup: one parameterised SELECT of the current row by
// item and name key against the engine's read of the same row.
#include "PgBench.h"
#include "PgConnection.h"
#include "PgRows.h"
#include "PgStoreSchema.h"

#include <Com/AutomationTypes.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kAttributes = 10;

PgAccount Superuser() { return BenchPgSuperuser(); }

std::map<std::string, double>& Baselines() {
  static std::map<std::string, double> b;
  return b;
}

// A fresh store schema; its quoted name in *schema.
std::string FreshSchema() {
  static int n = 0;
  const std::string name = "bench_" + std::to_string(++n);
  std::unique_ptr<PgConnection> c;
  if (PgConnection::Open(Superuser(), &c) == S_OK) PgCreateStoreSchema(*c, "\"" + name + "\"");
  return name;
}

GUID ItemId(int64_t n) {
  GUID g{};
  g.Data1 = static_cast<DWORD>(n);
  g.Data2 = 0xBE;
  return g;
}

std::string Hex(const GUID& g) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "\\x";
  for (size_t i = 0; i < sizeof g; ++i) {
    const uint8_t b = reinterpret_cast<const uint8_t*>(&g)[i];
    text += {digits[b >> 4], digits[b & 15]};
  }
  return text;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// COPY's text form of one row: fields separated by tabs (none of the fields here needs escaping).
std::string CopyRow(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += '\t';
    line += field;
  }
  return line + '\n';
}

// Plain libpq: the same rows (one item row, ten attribute rows per item) in one transaction, sent as the engine's
// commit sends new rows: one COPY per table, its rows in COPY's text form, in parts of at most 8 MB.
void BM_PgBulkCreate_Libpq(benchmark::State& state) {
  const int64_t n = state.range(0);
  constexpr size_t kPart = 8 << 20;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string schema = FreshSchema();
    std::unique_ptr<PgConnection> c;
    PgConnection::Open(Superuser(), &c);
    c->ExecScript("SET search_path TO \"" + schema + "\"");
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    c->Exec("BEGIN");
    std::string items, attrs;
    for (int64_t i = 0; i < n; ++i) {
      const std::string id = Hex(ItemId(i)), escapedId = "\\" + id;  // COPY's text form doubles the backslash
      items += CopyRow({escapedId, escapedId, "0", "0", "46000.5", "46000.5", "1e9"});
      for (int a = 0; a < kAttributes; ++a) {
        const std::string key = "SET._A" + std::to_string(a), name = "Set._A" + std::to_string(a);
        attrs += CopyRow({escapedId, key, name, "\\\\x", "0", "3", std::to_string(i * kAttributes + a), "\\N", "\\N",
                          "\\N", "46000.5", "1e9"});
      }
      if (attrs.size() >= kPart) {
        c->Copy("COPY attrs FROM STDIN");
        c->CopyData(attrs.data(), attrs.size());
        c->CopyEnd();
        attrs.clear();
      }
    }
    c->Copy("COPY items FROM STDIN");
    c->CopyData(items.data(), items.size());
    c->CopyEnd();
    c->Copy("COPY attrs FROM STDIN");
    c->CopyData(attrs.data(), attrs.size());
    c->CopyEnd();
    c->Exec("COMMIT");
    total += Seconds(start);
    PgResult count;
    c->Exec("SELECT count(*) FROM attrs", {}, &count);
    if (count.Text(0, 0) != std::to_string(n * kAttributes)) state.SkipWithError("the rows did not arrive");
  }
  Baselines()["bulk" + std::to_string(n)] = total / state.iterations();
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_PgBulkCreate_Rows(benchmark::State& state) {
  const int64_t n = state.range(0);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string schema = FreshSchema();
    std::unique_ptr<PgRows> rows;
    PgRows::Open(Superuser(), std::u16string(schema.begin(), schema.end()), &rows);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    rows->BeginCommit();
    Moment m = 0;
    rows->StampCommit(&m);
    for (int64_t i = 0; i < n; ++i) {
      const GUID id = ItemId(i);
      rows->WriteItemRow(StoreItem{id, id, 0, false, m}, true, m);
      for (int a = 0; a < kAttributes; ++a) {
        const std::u16string key = u"SET._A" + std::u16string(1, static_cast<char16_t>(u'0' + a));
        StoreValue v;
        v.vt = VT_I4;
        v.i = i * kAttributes + a;
        rows->WriteAttributeRow(id, key, StoreAttribute{key, GUID{}, 0, v, m}, true, m);
      }
    }
    rows->EndCommit(true);
    total += Seconds(start);
  }
  const double baseline = Baselines()["bulk" + std::to_string(n)];
  if (baseline > 0) state.counters["x_libpq"] = total / state.iterations() / baseline;
  state.SetItemsProcessed(state.iterations() * n);
}

// Point lookups of one attribute of a random item among n: plain libpq, then PgRows on the same store.
void BM_PgLookup(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string schema = FreshSchema();
  std::unique_ptr<PgRows> rows;
  PgRows::Open(Superuser(), std::u16string(schema.begin(), schema.end()), &rows);
  {
    // Filled with one statement (generate_series): the lookups are measured, not the filling.
    std::unique_ptr<PgConnection> c;
    PgConnection::Open(Superuser(), &c);
    c->ExecScript("SET search_path TO \"" + schema + "\"");
    c->Exec("INSERT INTO attrs SELECT decode(lpad(to_hex(i), 8, '0') || '00be' || repeat('00', 10), 'hex'), "
            "'SET._A0', 'Set._A0', '\\x', 0, 3, i, NULL, NULL, NULL, 1, 1e9 FROM generate_series(0, $1::bigint - 1) i",
            {std::to_string(n)});
    c->Exec("ANALYZE attrs");
  }
  std::unique_ptr<PgConnection> plain;
  PgConnection::Open(Superuser(), &plain);
  plain->ExecScript("SET search_path TO \"" + schema + "\"");
  std::mt19937 random(7);
  double plainSeconds = 0, rowsSeconds = 0;
  int64_t lookups = 0;
  for (auto _ : state) {
    // Item IDs as the fill made them: the number big-endian in the first four bytes.
    const uint32_t i = static_cast<uint32_t>(random() % n);
    GUID id{};
    const uint8_t be[4] = {static_cast<uint8_t>(i >> 24), static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8),
                           static_cast<uint8_t>(i)};
    std::memcpy(&id, be, 4);
    reinterpret_cast<uint8_t*>(&id)[5] = 0xBE;
    auto start = std::chrono::steady_clock::now();
    PgResult r;
    plain->Exec("SELECT name, level, mode, vt, ival, dval, sval, bval, vfrom FROM attrs WHERE item=$1 AND "
                "namekey=$2 AND vto>$3 AND vfrom<=$3",
                {Hex(id), "SET._A0", "999999999"}, &r);
    plainSeconds += Seconds(start);
    start = std::chrono::steady_clock::now();
    std::map<GUID, StoreAttribute> found;
    rows->ReadAttributeRows(id, u"SET._A0", kStoreForever, &found);
    rowsSeconds += Seconds(start);
    if (found.empty() || r.Rows() != 1) state.SkipWithError("an item was not found");
    ++lookups;
  }
  state.counters["libpq_us"] = plainSeconds / lookups * 1e6;
  state.counters["rows_us"] = rowsSeconds / lookups * 1e6;
  state.counters["x_libpq"] = rowsSeconds / plainSeconds;
}

}  // namespace

BENCHMARK(BM_PgBulkCreate_Libpq)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgBulkCreate_Rows)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgBulkCreate_Libpq)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgBulkCreate_Rows)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgLookup)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
