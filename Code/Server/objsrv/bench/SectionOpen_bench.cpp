// What opening a section costs in process: a section of a prepared vault opened (log-on, its transaction, the
// caller's right on the context) and released without work, on a temporary state root of its own. The vault's
// behaviour list is as the vault server's usually is: its behaviours registered but one whose class is not
// installed on this computer. The figure is the time per open; the first open (which prepares the vault) is
// made before the clock starts.
#include "BenchVaultSupport.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace {

void BM_SectionOpen(benchmark::State& state) {
  try {
    KsBenchVault vault(u"Opened", u"Unused");
    // A client program's behaviour, listed for the vault but never installed here.
    KsTestWriteString(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Opened") + u"\\RegisterBehaviors",
                      u"Absent.Behaviour", u"");
    for (int i = 0; i < 3; ++i) vault.OpenSection();
    for (auto _ : state) {
      ComPtr<IKSSection> section = vault.OpenSection();
      benchmark::DoNotOptimize(section.Get());
    }
    state.counters["opens_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

BENCHMARK(BM_SectionOpen)->Unit(benchmark::kMicrosecond);
