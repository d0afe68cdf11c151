// Peak memory of one transaction that changes N existing values on the embedded store, written and committed,
// against the equal-work baseline the change set should match: one transaction that creates N items with one value
// each (the same number of pending rows, kept in the change set's spill once past its bound). Each reports the
// process's peak resident memory during its transaction ("peak_mb", the kernel's high-water mark reset just before
// it) and what was resident when it began ("before_mb"). One iteration per size; run it on its own
// (--benchmark_filter=ChangeSetMemory), as the high-water mark is the process's.
#include "Store.h"

#include <Com/AutomationTypes.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

GUID MemoryItem(int64_t n) {
  GUID g{};
  g.Data1 = static_cast<DWORD>(n);
  g.Data2 = 0x3E;
  return g;
}

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMegabytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
  }
  return -1;
}

// Starts the high-water mark of resident memory again from what is resident now.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

std::string TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/changeset-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

StoreValue Text(int64_t i) {
  StoreValue v;
  v.vt = VT_BSTR;
  const std::string s = "Value number " + std::to_string(i);
  v.s.assign(s.begin(), s.end());
  return v;
}

// One transaction that fill writes, committed: the resident memory before it and the peak during it.
template <class Fill>
void MeasureOneTransaction(benchmark::State& state, Store& store, double* before, double* peak, const Fill& fill) {
  ResetPeak();
  *before = StatusMegabytes("VmRSS");
  std::unique_ptr<StoreTransaction> t;
  store.Begin(nullptr, {}, &t);
  fill(*t);
  if (t->Commit() != S_OK) state.SkipWithError("the commit failed");
  *peak = StatusMegabytes("VmHWM");
}

void BM_ChangeSetMemory(benchmark::State& state) {
  const int64_t n = state.range(0);
  const bool change = state.range(1) == 1;
  const std::string folder = TempFolder();
  std::shared_ptr<Store> store;
  if (folder.empty() || Store::Open(folder + "/memory.db", true, &store) != S_OK) {
    state.SkipWithError("no store");
    return;
  }
  if (change) {  // the items to change, made in parts beforehand
    for (int64_t first = 0; first < n; first += 100000) {
      std::unique_ptr<StoreTransaction> t;
      store->Begin(nullptr, {}, &t);
      for (int64_t i = first; i < std::min(n, first + 100000); ++i) {
        t->CreateItem(MemoryItem(i), GUID{});
        t->WriteAttribute(MemoryItem(i), u"KSFSObjectPropertySet._DISPLAYNAME", 0, {}, Text(i));
      }
      t->Commit();
    }
  }
  double before = 0, peak = 0;
  for (auto _ : state) {
    MeasureOneTransaction(state, *store, &before, &peak, [&](StoreTransaction& t) {
      for (int64_t i = 0; i < n; ++i) {
        if (!change) t.CreateItem(MemoryItem(i), GUID{});
        t.WriteAttribute(MemoryItem(i), u"KSFSObjectPropertySet._DISPLAYNAME", 0, {}, Text(change ? i + n : i));
      }
    });
  }
  state.SetLabel(change ? "change" : "create");
  state.counters["before_mb"] = before;
  state.counters["peak_mb"] = peak;
  state.counters["bytes_per_value"] = (peak - before) * 1024 * 1024 / static_cast<double>(n);
  store.reset();
  std::system(("rm -rf '" + folder + "'").c_str());
}

// Large values: one transaction that creates 100 items with a text of 1 MB each. The change set keeps its rows in
// memory only up to a bound on their texts' bytes, then moves them into its spill: the peak grows by the bound and
// the commit's own page cache, not by the 100 MB written.
void BM_LargeValuesMemory(benchmark::State& state) {
  constexpr int64_t kItems = 100;
  const std::string folder = TempFolder();
  std::shared_ptr<Store> store;
  if (folder.empty() || Store::Open(folder + "/large.db", true, &store) != S_OK) {
    state.SkipWithError("no store");
    return;
  }
  StoreValue large;
  large.vt = VT_BSTR;
  large.s.assign(512 * 1024, u'x');
  double before = 0, peak = 0;
  for (auto _ : state) {
    MeasureOneTransaction(state, *store, &before, &peak, [&](StoreTransaction& t) {
      for (int64_t i = 0; i < kItems; ++i) {
        t.CreateItem(MemoryItem(i), GUID{});
        large.s[0] = static_cast<char16_t>(u'a' + i % 26);
        t.WriteAttribute(MemoryItem(i), u"KSFSObjectPropertySet._DISPLAYNAME", 0, {}, large);
      }
    });
  }
  state.counters["before_mb"] = before;
  state.counters["peak_mb"] = peak;
  state.counters["growth_mb"] = peak - before;
  store.reset();
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace

BENCHMARK(BM_LargeValuesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeSetMemory)->ArgsProduct({{1000000}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
