// A navigation view's levels over the searched documents (SearchedDocuments.h): three levels by the properties
// Field7 ("Area"), Field8 ("Kind") and Field9 ("Lot"), ten values each. Level k holds the documents below one chosen
// value at each of the first k levels (level 0: every document, the view's top), found as the view finds them,
// by its levels' property conditions in a search query the repository executes into a table view, against the
// engine's own query of the same conditions on the same paths. Each run times both sides, the side that runs first
// alternating. Counters: the milliseconds of each side per run at that level, the ratio model/engine, the rows.
#include "ModelBenchmarks.h"
#include "SearchedDocuments.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Condition = SearchedDocuments::Condition;

int navigatedDocuments = 100000;

// The chosen path: "Area 3", "Kind 4", "Lot 5", its first `level` steps.
std::vector<Condition> PathTo(int level) {
  const std::vector<Condition> path{{7, SearchedDocuments::kEqual, SearchedDocuments::Wide("Area 3")},
                                    {8, SearchedDocuments::kEqual, SearchedDocuments::Wide("Kind 4")},
                                    {9, SearchedDocuments::kEqual, SearchedDocuments::Wide("Lot 5")}};
  return std::vector<Condition>(path.begin(), path.begin() + level);
}

long Expected(const std::vector<Condition>& conditions, int documents) {
  long count = 0;
  for (int d = 0; d < documents; ++d) {
    bool meets = true;
    for (const Condition& c : conditions) meets = meets && SearchedDocuments::Value(d, c.field) == c.value;
    if (meets) ++count;
  }
  return count;
}

template <class Side>
double Milliseconds(Side side, long expected) {
  const auto start = Clock::now();
  const long rows = side();
  const auto end = Clock::now();
  if (rows != expected) {
    throw std::runtime_error("found " + std::to_string(rows) + " rows, not " + std::to_string(expected));
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_NavigationLevel(benchmark::State& state) {
  SearchedDocuments& searched = SearchedDocuments::Of(navigatedDocuments);
  const int level = static_cast<int>(state.range(0));
  const std::vector<Condition> conditions = PathTo(level);
  const long expected = Expected(conditions, searched.Documents());
  double model = 0, engine = 0;
  int run = 0;
  for (auto _ : state) {
    double times[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      if ((run + k) % 2 == 0) {
        times[0] = Milliseconds([&] { return searched.ByModel(conditions); }, expected);
      } else {
        times[1] = Milliseconds([&] { return searched.ByEngine(conditions); }, expected);
      }
    }
    model += times[0];
    engine += times[1];
    state.SetIterationTime(times[0] / 1000.0);
    ++run;
  }
  state.counters["documents"] = searched.Documents();
  state.counters["level"] = level;
  state.counters["rows"] = static_cast<double>(expected);
  state.counters["model_ms"] = model / run;
  state.counters["engine_ms"] = engine / run;
  state.counters["ratio"] = model / engine;
}

}  // namespace

void RegisterNavigationLevelBenchmarks(int documents, int runs) {
  navigatedDocuments = documents;
  for (int level = 0; level <= 3; ++level) {
    benchmark::RegisterBenchmark("BM_NavigationLevel", BM_NavigationLevel)
        ->Arg(level)
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}
