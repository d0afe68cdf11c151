// Registry value reads and writes against plain SQLite point reads and writes on the hive's tables, and the
// enumeration of a key's values by index against plain SQLite stepping the same rows, measured in the same run;
// the ratios are printed at the end.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kValues = 100;

std::u16string ValueName(int i) {
  std::u16string name = u"Value";
  for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
  return name;
}

// The state root, a key with kValues values, and a plain SQLite database with the same rows: the hive's tables and
// indexes (the keys with their last write time, the values with their creation order) in the hive's text encoding,
// with the hive's journal and durability.
struct Setup {
  static constexpr int64_t kKey = 7;
  CvTempStateRoot root;
  HKEY key = nullptr;
  sqlite3* db = nullptr;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  sqlite3_stmt* touch = nullptr;

  Setup() {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    sqlite3_open((root.path() + "/plain.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA encoding='UTF-16le'; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL,"
                 " uname BLOB NOT NULL, mtime INTEGER NOT NULL);"
                 "CREATE UNIQUE INDEX keys_child ON keys(parent, uname);"
                 "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL, uname BLOB NOT NULL, seq INTEGER NOT NULL,"
                 " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, uname)) WITHOUT ROWID;"
                 "CREATE INDEX vals_seq ON vals(key, seq);"
                 "INSERT INTO keys VALUES(7, 1, 'Bench', x'00420045004E00430048', 0);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT type, data FROM vals WHERE key=?1 AND uname=?2", -1, &read, nullptr);
    // A value written anew keeps its place in the creation order; the key's last write time follows every write.
    sqlite3_prepare_v2(db,
                       "INSERT INTO vals(key, name, uname, seq, type, data) VALUES(?1, ?2, ?4,"
                       " (SELECT coalesce(max(seq), 0) + 1 FROM vals WHERE key=?1), 4, ?3)"
                       " ON CONFLICT(key, uname) DO UPDATE SET type=excluded.type, data=excluded.data",
                       -1, &write, nullptr);
    sqlite3_prepare_v2(db, "UPDATE keys SET mtime=?2 WHERE id=?1", -1, &touch, nullptr);
    for (int i = 0; i < kValues; ++i) {
      DWORD v = i;
      std::u16string name = ValueName(i);
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
      PlainWrite(name, v);
    }
  }
  ~Setup() {
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_finalize(touch);
    sqlite3_close(db);
    RegCloseKey(key);
  }

  bool PlainRead(const std::u16string& name, DWORD* out) {
    sqlite3_bind_int64(read, 1, kKey);
    sqlite3_bind_blob(read, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC);
    bool found = sqlite3_step(read) == SQLITE_ROW;
    if (found && sqlite3_column_bytes(read, 1) == 4) std::memcpy(out, sqlite3_column_blob(read, 1), 4);
    sqlite3_reset(read);
    return found;
  }

  // One transaction per write, as the registry does: the value and its key's last write time.
  bool PlainWrite(const std::u16string& name, DWORD v) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(write, 1, kKey);
    sqlite3_bind_text16(write, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC);
    sqlite3_bind_blob(write, 3, &v, 4, SQLITE_TRANSIENT);
    sqlite3_bind_blob(write, 4, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC);
    bool done = sqlite3_step(write) == SQLITE_DONE;
    sqlite3_reset(write);
    sqlite3_bind_int64(touch, 1, kKey);
    sqlite3_bind_int64(touch, 2, static_cast<int64_t>(v));
    done = sqlite3_step(touch) == SQLITE_DONE && done;
    sqlite3_reset(touch);
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && done;
  }
};

Setup& Shared() {
  static Setup* setup = new Setup;
  return *setup;
}

void BM_SqlitePointRead(benchmark::State& state) {
  Setup& s = Shared();
  std::u16string name = ValueName(42);
  DWORD v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.PlainRead(name, &v));
}

void BM_RegQueryValueEx(benchmark::State& state) {
  Setup& s = Shared();
  std::u16string name = ValueName(42);
  for (auto _ : state) {
    DWORD v = 0, cb = sizeof v;
    benchmark::DoNotOptimize(RegQueryValueExW(s.key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  }
}

// Path lookup from the predefined root on every call, as code reading one setting does.
void BM_RegGetValueByPath(benchmark::State& state) {
  Shared();
  std::u16string name = ValueName(42);
  for (auto _ : state) {
    DWORD v = 0, cb = sizeof v;
    benchmark::DoNotOptimize(
        RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bench", name.c_str(), RRF_RT_REG_DWORD, nullptr, &v, &cb));
  }
}

void BM_SqlitePointWrite(benchmark::State& state) {
  Setup& s = Shared();
  std::u16string name = ValueName(42);
  DWORD v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.PlainWrite(name, ++v));
}

void BM_RegSetValueEx(benchmark::State& state) {
  Setup& s = Shared();
  std::u16string name = ValueName(42);
  DWORD v = 0;
  for (auto _ : state) {
    ++v;
    benchmark::DoNotOptimize(RegSetValueExW(s.key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v));
  }
}

// A key with kManyValues values, and a plain SQLite table with the same rows in the same order.
constexpr int kManyValues = 100000;

struct ManySetup {
  HKEY key = nullptr;
  sqlite3* db = nullptr;
  sqlite3_stmt* step = nullptr;

  ManySetup() {
    Setup& s = Shared();
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BenchMany", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    sqlite3_open((s.root.path() + "/many.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE vals(key INTEGER, name TEXT, uname BLOB, seq INTEGER, type INTEGER, data BLOB,"
                 " PRIMARY KEY(key, uname)) WITHOUT ROWID; CREATE INDEX vals_seq ON vals(key, seq); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO vals VALUES(7, ?1, ?1, ?2, 4, ?3)", -1, &insert, nullptr);
    for (int i = 0; i < kManyValues; ++i) {
      DWORD v = i;
      std::u16string name = ValueName(i);
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
      sqlite3_bind_text16(insert, 1, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC);
      sqlite3_bind_int(insert, 2, i);
      sqlite3_bind_blob(insert, 3, &v, 4, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT name, type, data FROM vals WHERE key=7 ORDER BY seq", -1, &step, nullptr);
  }
};

ManySetup& Many() {
  static ManySetup* setup = new ManySetup;
  return *setup;
}

// Every value of the key, name and data copied out, as a caller listing the key does.
void BM_RegEnumValueAll(benchmark::State& state) {
  ManySetup& m = Many();
  for (auto _ : state) {
    DWORD index = 0;
    for (;; ++index) {
      char16_t name[64];
      BYTE data[16];
      DWORD cch = 64, cb = sizeof data, type = 0;
      if (RegEnumValueW(m.key, index, name, &cch, nullptr, &type, data, &cb) != ERROR_SUCCESS) break;
      benchmark::DoNotOptimize(data);
    }
    if (index != kManyValues) state.SkipWithError("enumeration stopped early");
  }
  state.SetItemsProcessed(state.iterations() * kManyValues);
}

void BM_SqliteStepValuesAll(benchmark::State& state) {
  ManySetup& m = Many();
  for (auto _ : state) {
    int rows = 0;
    while (sqlite3_step(m.step) == SQLITE_ROW) {
      char16_t name[64];
      BYTE data[16];
      int bytes = sqlite3_column_bytes16(m.step, 0);
      std::memcpy(name, sqlite3_column_text16(m.step, 0), std::min<size_t>(bytes, sizeof name));
      benchmark::DoNotOptimize(sqlite3_column_int(m.step, 1));
      std::memcpy(data, sqlite3_column_blob(m.step, 2), std::min<size_t>(sqlite3_column_bytes(m.step, 2), sizeof data));
      benchmark::DoNotOptimize(data);
      ++rows;
    }
    sqlite3_reset(m.step);
    if (rows != kManyValues) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * kManyValues);
}

BENCHMARK(BM_SqlitePointRead);
BENCHMARK(BM_RegQueryValueEx);
BENCHMARK(BM_RegGetValueByPath);
BENCHMARK(BM_SqlitePointWrite);
BENCHMARK(BM_RegSetValueEx);
BENCHMARK(BM_SqliteStepValuesAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegEnumValueAll)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio(const char* what, const char* measured, const char* baseline) {
    auto m = times_.find(measured), b = times_.find(baseline);
    if (m == times_.end() || b == times_.end() || b->second <= 0) return;
    std::printf("%-40s %6.2fx  (%s / %s)\n", what, m->second / b->second, measured, baseline);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios against plain SQLite in this run:\n");
  reporter.PrintRatio("value read through a handle", "BM_RegQueryValueEx", "BM_SqlitePointRead");
  reporter.PrintRatio("value read by path from HKLM", "BM_RegGetValueByPath", "BM_SqlitePointRead");
  reporter.PrintRatio("value write", "BM_RegSetValueEx", "BM_SqlitePointWrite");
  reporter.PrintRatio("100,000 values enumerated by index", "BM_RegEnumValueAll", "BM_SqliteStepValuesAll");
  benchmark::Shutdown();
  return 0;
}
