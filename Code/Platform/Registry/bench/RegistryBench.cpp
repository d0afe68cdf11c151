// Registry value reads and writes against plain SQLite point reads and writes on a similar table, measured in
// the same run; the ratios are printed at the end.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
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

// The state root, a key with kValues values, and a plain SQLite database with the same rows.
struct Setup {
  CvTempStateRoot root;
  HKEY key = nullptr;
  sqlite3* db = nullptr;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;

  Setup() {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    sqlite3_open((root.path() + "/plain.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE vals(key INTEGER, uname BLOB, type INTEGER, data BLOB, PRIMARY KEY(key, uname))"
                 " WITHOUT ROWID;",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT type, data FROM vals WHERE key=?1 AND uname=?2", -1, &read, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO vals(key, uname, type, data) VALUES(?1, ?2, 4, ?3)", -1, &write,
                       nullptr);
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
    sqlite3_close(db);
    RegCloseKey(key);
  }

  bool PlainRead(const std::u16string& name, DWORD* out) {
    sqlite3_bind_int64(read, 1, 7);
    sqlite3_bind_blob(read, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC);
    bool found = sqlite3_step(read) == SQLITE_ROW;
    if (found && sqlite3_column_bytes(read, 1) == 4) std::memcpy(out, sqlite3_column_blob(read, 1), 4);
    sqlite3_reset(read);
    return found;
  }

  // One transaction per write, as the registry does.
  bool PlainWrite(const std::u16string& name, DWORD v) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(write, 1, 7);
    sqlite3_bind_blob(write, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC);
    sqlite3_bind_blob(write, 3, &v, 4, SQLITE_TRANSIENT);
    bool done = sqlite3_step(write) == SQLITE_DONE;
    sqlite3_reset(write);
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

BENCHMARK(BM_SqlitePointRead);
BENCHMARK(BM_RegQueryValueEx);
BENCHMARK(BM_RegGetValueByPath);
BENCHMARK(BM_SqlitePointWrite);
BENCHMARK(BM_RegSetValueEx);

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
  benchmark::Shutdown();
  return 0;
}
